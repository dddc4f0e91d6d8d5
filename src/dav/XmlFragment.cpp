/*
 * Writes the content of a parsed element back out as XML text that no longer depends on the
 * elements around it. contentFragment first gathers the namespace declarations in force at the
 * element, then hands each child to one FragmentWriter, which appends everything to a single
 * string. Only the outermost child elements receive the gathered declarations, since deeper ones
 * inherit them from there. The writer's checks throw once they see that string above the limit, so
 * a huge fragment is not built to its end first.
 */
#include "XmlFragment.h"

#include "RequestError.h"
#include "XmlText.h"

#include <algorithm>
#include <unordered_map>

namespace dav {
namespace {

class FragmentWriter {
 public:
  // One writer serves one fragment: take moves the text out, so nothing should be appended after
  // it.
  explicit FragmentWriter(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  // A child of the fragment's element: the declarations in scope at that element, less those the
  // child makes again itself, then the child's own.
  void topLevel(const XmlElement& element, const std::vector<XmlNamespace>& scope) {
    startTag(element);
    // A prefix written twice on one tag would be a repeated attribute, which is not well-formed.
    // With a="u1" in scope and a="u2" on the child, only a="u2" is written.
    for (const XmlNamespace& declaration : scope) {
      const bool redeclared =
          std::any_of(element.declarations.begin(), element.declarations.end(),
                      [&](const XmlNamespace& own) { return own.prefix == declaration.prefix; });
      if (!redeclared) appendDeclaration(declaration);
    }
    rest(element);
  }

  // Recurses through rest, once per level of nesting, so the stack used follows the depth of the
  // tree; parseXml caps that at maxDepth.
  void nested(const XmlElement& element) {
    startTag(element);
    rest(element);
  }

  void text(std::string_view text) {
    appendEscapedText(out_, text);
    check();
  }

  std::string take() { return std::move(out_); }

 private:
  void check() const {
    // Exactly maxBytes_ bytes still pass; one more throws.
    if (out_.size() > maxBytes_) {
      throw RequestError(413,
                         "the XML values of the body, each with the namespaces in scope, "
                         "come to more than " +
                             std::to_string(maxBytes_) + " bytes");
    }
  }

  void qualified(const std::string& prefix, const std::string& local) {
    if (!prefix.empty()) {
      out_ += prefix;
      out_ += ':';
    }
    out_ += local;
  }

  void appendDeclaration(const XmlNamespace& declaration) {
    // An empty prefix gives xmlns="uri", prefix D gives xmlns:D="uri". An empty uri is written
    // too, since xmlns="" is what undeclares a default namespace.
    out_ += declaration.prefix.empty() ? " xmlns" : " xmlns:";
    out_ += declaration.prefix;
    out_ += "=\"";
    appendEscapedAttribute(out_, declaration.uri);
    out_ += '"';
    check();
  }

  // Leaves the tag open, so that topLevel can add inherited declarations before rest closes it.
  void startTag(const XmlElement& element) {
    out_ += '<';
    qualified(element.prefix, element.name.local);
  }

  // The element's own declarations and attributes, its content and its end tag.
  void rest(const XmlElement& element) {
    for (const XmlNamespace& declaration : element.declarations) appendDeclaration(declaration);
    for (const XmlAttribute& attribute : element.attributes) {
      out_ += ' ';
      qualified(attribute.prefix, attribute.name.local);
      out_ += "=\"";
      appendEscapedAttribute(out_, attribute.value);
      out_ += '"';
      check();
    }
    if (element.children.empty()) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    for (const XmlElement::Child& child : element.children) {
      if (child.element) {
        nested(*child.element);
      } else {
        text(child.text);
      }
    }
    out_ += "</";
    qualified(element.prefix, element.name.local);
    out_ += '>';
    check();
  }

  std::string out_;
  std::size_t maxBytes_;
};

// Every declaration in scope inside `element`, outermost first; an inner one replaces an outer
// one of the same prefix.
std::vector<XmlNamespace> inScope(const XmlElement& element) {
  std::vector<const XmlElement*> chain;
  for (const XmlElement* e = &element; e; e = e->parent) chain.push_back(e);
  std::vector<XmlNamespace> scope;
  // Holds positions in scope, not pointers, because scope may reallocate as it grows.
  std::unordered_map<std::string, std::size_t> byPrefix;
  // The chain was collected from the inside out, so it is walked backwards. If the root declares
  // a="u1" and an inner element a="u2", the single entry for a keeps its place and ends with u2.
  for (auto e = chain.rbegin(); e != chain.rend(); ++e) {
    for (const XmlNamespace& declaration : (*e)->declarations) {
      const auto [at, added] = byPrefix.emplace(declaration.prefix, scope.size());
      if (added) {
        scope.push_back(declaration);
      } else {
        scope[at->second].uri = declaration.uri;
      }
    }
  }
  return scope;
}

}  // namespace

std::string contentFragment(const XmlElement& element, std::size_t maxBytes) {
  const std::vector<XmlNamespace> scope = inScope(element);
  FragmentWriter writer(maxBytes);
  for (const XmlElement::Child& child : element.children) {
    if (child.element) {
      writer.topLevel(*child.element, scope);
    } else {
      writer.text(child.text);
    }
  }
  return writer.take();
}

}  // namespace dav
