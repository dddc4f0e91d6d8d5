/*
 * Feeds a body to Expat and turns its callbacks into a tree in which each element owns its
 * children and points back at its parent. Expat reports an element's namespace declarations before
 * the element itself, so they wait in pending_ until onStart takes them. The last entry of open_
 * is the element that receives new children and text. A callback has no way to return an error, so
 * a refusal is recorded, the parser is stopped, and parseXml throws once XML_Parse has returned.
 */
#include "XmlReader.h"

#include "RequestError.h"

#include <expat.h>

#include <algorithm>

namespace dav {
namespace {

// Between namespace, local name and prefix in the names Expat reports: a byte XML 1.0 allows
// nowhere, not even as a reference, so no name or namespace can hold it.
constexpr char kSeparator = '\x01';

// Splits Expat's "uri\1local\1prefix", "uri\1local" or "local".
void splitName(std::string_view reported, XmlName& name, std::string& prefix) {
  // With the separator shown as |, "DAV:|prop|D" gives space "DAV:", local "prop" and prefix "D".
  // "DAV:|prop" leaves the prefix as it was, and a bare "prop" is a name in no namespace.
  const std::size_t first = reported.find(kSeparator);
  if (first == std::string_view::npos) {
    name = {{}, std::string(reported)};
    return;
  }
  name.space = std::string(reported.substr(0, first));
  const std::string_view rest = reported.substr(first + 1);
  const std::size_t second = rest.find(kSeparator);
  name.local = std::string(rest.substr(0, second));
  if (second != std::string_view::npos) prefix = std::string(rest.substr(second + 1));
}

// The parser keeps this object's address as its user data, so the builder must stay where it is,
// and outlive the parsing. It also holds the limits by reference.
class TreeBuilder {
 public:
  TreeBuilder(XML_Parser parser, const XmlLimits& limits) : parser_(parser), limits_(limits) {
    XML_SetUserData(parser, this);
    // Without this Expat leaves the prefix out of the names it reports, and fragments could not be
    // written back with the prefixes of the body.
    XML_SetReturnNSTriplet(parser, XML_TRUE);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
    XML_SetCharacterDataHandler(parser, &TreeBuilder::onText);
    XML_SetStartNamespaceDeclHandler(parser, &TreeBuilder::onNamespace);
    // Refused before its internal subset is read: every entity declaration, and the default
    // attribute values that could multiply a small body, live there.
    XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::onDoctype);
  }

  // Gives the tree away; a second call answers null.
  std::unique_ptr<XmlElement> root() { return std::move(root_); }
  const std::string& refusal() const { return refusal_; }

 private:
  static TreeBuilder& of(void* data) { return *static_cast<TreeBuilder*>(data); }

  // The first reason is the one kept. XML_FALSE makes the stop final, so the XML_Parse call under
  // way reports an error and parseXml's loop ends.
  void refuse(std::string why) {
    if (refusal_.empty()) refusal_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

  static void onDoctype(void* data, const XML_Char* name, const XML_Char*, const XML_Char*, int) {
    of(data).refuse("the body holds a document type declaration (<!DOCTYPE " + std::string(name) +
                    ">); request bodies take none, nor any entity");
  }

  static void onNamespace(void* data, const XML_Char* prefix, const XML_Char* uri) {
    // Expat passes a null prefix for the default namespace and a null uri when it is undeclared;
    // both are stored as empty strings.
    of(data).pending_.push_back({prefix ? prefix : "", uri ? uri : ""});
  }

  static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    TreeBuilder& self = of(data);
    // open_ does not yet hold the new element, so with maxDepth 64 the 64th level passes and the
    // 65th is refused.
    if (self.open_.size() >= self.limits_.maxDepth) {
      return self.refuse("the body nests elements deeper than " +
                         std::to_string(self.limits_.maxDepth) + " levels");
    }
    if (self.count_ >= self.limits_.maxElements) {
      return self.refuse("the body holds more than " + std::to_string(self.limits_.maxElements) +
                         " elements");
    }
    // Declarations count like attributes, because each takes up storage of its own.
    std::size_t attributeCount = self.pending_.size();
    for (const XML_Char** a = attributes; *a; a += 2) ++attributeCount;
    // attributes_ never exceeds the limit, so the subtraction cannot wrap. With a limit of 10000
    // and 9990 used, 10 more are accepted and 11 refused.
    if (attributeCount > self.limits_.maxAttributes - self.attributes_) {
      return self.refuse("the body holds more than " + std::to_string(self.limits_.maxAttributes) +
                         " attributes and namespace declarations");
    }
    ++self.count_;
    self.attributes_ += attributeCount;
    auto element = std::make_unique<XmlElement>();
    splitName(name, element->name, element->prefix);
    element->declarations = std::move(self.pending_);
    // A moved-from vector has no promised content; clearing it keeps these declarations off the
    // next element.
    self.pending_.clear();
    XmlElement* parent = self.open_.empty() ? nullptr : self.open_.back();
    element->parent = parent;
    // Inherited first, then replaced below when the element has its own xml:lang; an empty value
    // there ends the inherited language.
    if (parent) element->lang = parent->lang;
    // Expat's array alternates names and values and ends with a null name.
    for (const XML_Char** a = attributes; *a; a += 2) {
      XmlAttribute& attribute = element->attributes.emplace_back();
      splitName(a[0], attribute.name, attribute.prefix);
      attribute.value = a[1];
      if (attribute.name.is(kXmlNamespace, "lang")) element->lang = attribute.value;
    }
    // The raw pointer stays valid after the moves below, since they hand over ownership and leave
    // the element at its heap address.
    self.open_.push_back(element.get());
    if (parent) {
      parent->children.push_back({std::move(element), {}});
    } else {
      self.root_ = std::move(element);
    }
  }

  static void onEnd(void* data, const XML_Char*) { of(data).open_.pop_back(); }

  static void onText(void* data, const XML_Char* text, int length) {
    TreeBuilder& self = of(data);
    if (self.open_.empty()) return;
    XmlElement* current = self.open_.back();
    // Expat may report one run of text in several pieces. They go into the same Child until an
    // element comes between, so "a<b/>c" gives three children: text, element, text.
    if (current->children.empty() || current->children.back().element) {
      current->children.emplace_back();
    }
    current->children.back().text.append(text, static_cast<std::size_t>(length));
  }

  XML_Parser parser_;
  const XmlLimits& limits_;
  std::unique_ptr<XmlElement> root_;
  std::vector<XmlElement*> open_;  // the elements begun and not yet ended, outermost first
  std::vector<XmlNamespace> pending_;
  std::size_t count_ = 0;       // elements begun
  std::size_t attributes_ = 0;  // attributes of those elements
  std::string refusal_;
};

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

std::vector<const XmlElement*> XmlElement::elements() const {
  std::vector<const XmlElement*> found;
  for (const Child& child : children) {
    if (child.element) found.push_back(child.element.get());
  }
  return found;
}

// Looks at direct children only, comparing namespace and local name; the prefix plays no part.
const XmlElement* XmlElement::find(const XmlName& child) const {
  for (const Child& c : children) {
    if (c.element && c.element->name == child) return c.element.get();
  }
  return nullptr;
}

std::string XmlElement::text() const {
  std::string joined;
  for (const Child& child : children) {
    if (!child.element) joined += child.text;
  }
  return joined;
}

std::unique_ptr<XmlElement> parseXml(std::string_view body, const XmlLimits& limits) {
  // Checked before a parser is created, so an oversized body costs no parsing.
  if (body.size() > limits.maxBytes) {
    throw RequestError(413, "the body holds " + std::to_string(body.size()) + " bytes; at most " +
                                std::to_string(limits.maxBytes) + " are read");
  }
  const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
      XML_ParserCreateNS(nullptr, kSeparator));
  if (!parser) throw std::bad_alloc();
  TreeBuilder builder(parser.get(), limits);
  // Expat takes an int's worth at a time.
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t offset = 0;
  XML_Status status = XML_STATUS_OK;
  // Runs at least once, so that an empty body also reaches Expat, marked as the last piece, and is
  // reported as not well-formed.
  do {
    const std::size_t length = std::min(kChunk, body.size() - offset);
    const bool last = offset + length == body.size();
    status = XML_Parse(parser.get(), body.data() + offset, static_cast<int>(length), last);
    offset += length;
  } while (status == XML_STATUS_OK && offset < body.size());
  // Must come before the status check: a refusal also stops Expat with an error, whose own message
  // would hide the real reason.
  if (!builder.refusal().empty()) throw RequestError(400, builder.refusal());
  if (status != XML_STATUS_OK) {
    // Expat counts lines from 1 but columns from 0, hence the + 1.
    throw RequestError(400, std::string("the body is not well-formed XML: ") +
                                XML_ErrorString(XML_GetErrorCode(parser.get())) + " (line " +
                                std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                                ", column " +
                                std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1) + ")");
  }
  return builder.root();
}

}  // namespace dav
