/*
 * Builds the door's XML answers by appending text to a string, with no document tree behind it.
 * MultistatusWriter keeps one buffer that its calls extend in order, so a caller's sequence of
 * begin and end calls is the nesting of the document. Property names go through open() and
 * close(), which both ask prefixOf() and so agree on the prefix. lockBody() and errorBody() build
 * small documents of their own, and lockBody() shares the activelock text with lockDiscovery().
 */
#include "Multistatus.h"

#include "XmlText.h"

#include <boost/beast/http/status.hpp>

#include <algorithm>

namespace dav {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

void appendStatusLine(std::string& out, unsigned status) {
  out += "<D:status>HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  const auto reason =
      boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(status));
  out.append(reason.data(), reason.size());
  out += "</D:status>";
}

void appendLockScope(std::string& out, LockScope scope) {
  out += scope == LockScope::Exclusive ? "<D:lockscope><D:exclusive/></D:lockscope>"
                                       : "<D:lockscope><D:shared/></D:lockscope>";
}

void appendActiveLock(std::string& out, const ActiveLock& lock, std::string_view mountPrefix) {
  out += "<D:activelock><D:locktype><D:write/></D:locktype>";
  appendLockScope(out, lock.scope);
  out += lock.depthInfinity ? "<D:depth>infinity</D:depth>" : "<D:depth>0</D:depth>";
  // The owner is XML content already and goes in as it is; escaping would turn its elements into
  // plain text. The token is text and is escaped.
  if (!lock.owner.empty()) {
    out += "<D:owner>";
    out += lock.owner;
    out += "</D:owner>";
  }
  out += "<D:timeout>";
  // A lock without a timeout is told as Infinite; a timeout of 0 is still a value and gives
  // "Second-0".
  out += lock.timeout ? "Second-" + std::to_string(lock.timeout->count()) : "Infinite";
  out += "</D:timeout><D:locktoken><D:href>";
  appendEscapedText(out, lock.token);
  out += "</D:href></D:locktoken><D:lockroot><D:href>";
  appendHref(out, lock.root, mountPrefix);
  out += "</D:href></D:lockroot></D:activelock>";
}

// The prefix a name is written with: D and N, declared on the root; xml, which is never
// declared; P, declared on the property's own element, for any other namespace.
std::string_view prefixOf(const XmlName& name) {
  // No namespace has to yield no prefix: D, N or P would each put the name into a namespace.
  if (name.space.empty()) return "";
  if (name.space == kDavNamespace) return "D";
  if (name.space == kNetdiskNamespace) return "N";
  if (name.space == kXmlNamespace) return "xml";
  return "P";
}

}  // namespace

// D and N are declared here once for the whole document, and prefixOf() relies on it: open() adds
// a declaration for P alone.
MultistatusWriter::MultistatusWriter(std::string_view mountPrefix) : mountPrefix_(mountPrefix) {
  out_.reserve(4096);
  out_ += kDeclaration;
  out_ += "<D:multistatus xmlns:D=\"DAV:\" xmlns:N=\"";
  out_ += kNetdiskNamespace;
  out_ += "\">";
}

void MultistatusWriter::beginResponse(const DavPath& path) {
  out_ += "<D:response><D:href>";
  appendHref(out_, path, mountPrefix_);
  out_ += "</D:href>";
}

void MultistatusWriter::beginPropstat() {
  out_ += "<D:propstat><D:prop>";
}

// The start tag's name, and the declaration of a namespace the root does not declare; the tag
// stays open, for an attribute, "/>" or ">".
void MultistatusWriter::open(const XmlName& name) {
  const std::string_view prefix = prefixOf(name);
  out_ += '<';
  if (!prefix.empty()) {
    out_ += prefix;
    out_ += ':';
  }
  out_ += name.local;
  // P is bound anew on each element that uses it, so neighbours from different namespaces can
  // share the prefix: a name "color" in "urn:x" opens as <P:color xmlns:P="urn:x".
  if (prefix == "P") {
    out_ += " xmlns:P=\"";
    appendEscapedAttribute(out_, name.space);
    out_ += '"';
  }
}

void MultistatusWriter::close(const XmlName& name) {
  const std::string_view prefix = prefixOf(name);
  out_ += "</";
  if (!prefix.empty()) {
    out_ += prefix;
    out_ += ':';
  }
  out_ += name.local;
  out_ += '>';
}

void MultistatusWriter::emptyProperty(const XmlName& name) {
  open(name);
  out_ += "/>";
}

void MultistatusWriter::textProperty(const XmlName& name, std::string_view text) {
  open(name);
  out_ += '>';
  appendEscapedText(out_, text);
  close(name);
}

// The language is written while the start tag from open() is still unclosed, hence before the '>'.
// The fragment is not escaped, so one that is not well-formed would break the whole document.
void MultistatusWriter::fragmentProperty(const XmlName& name, std::string_view fragment,
                                         std::string_view lang) {
  open(name);
  if (!lang.empty()) {
    out_ += " xml:lang=\"";
    appendEscapedAttribute(out_, lang);
    out_ += '"';
  }
  out_ += '>';
  out_ += fragment;
  close(name);
}

void MultistatusWriter::resourceType(bool collection) {
  out_ += collection ? "<D:resourcetype><D:collection/></D:resourcetype>" : "<D:resourcetype/>";
}

void MultistatusWriter::supportedLock() {
  out_ +=
      "<D:supportedlock>"
      "<D:lockentry><D:lockscope><D:exclusive/></D:lockscope>"
      "<D:locktype><D:write/></D:locktype></D:lockentry>"
      "<D:lockentry><D:lockscope><D:shared/></D:lockscope>"
      "<D:locktype><D:write/></D:locktype></D:lockentry>"
      "</D:supportedlock>";
}

void MultistatusWriter::lockDiscovery(std::span<const ActiveLock> locks) {
  if (locks.empty()) {
    out_ += "<D:lockdiscovery/>";
    return;
  }
  out_ += "<D:lockdiscovery>";
  for (const ActiveLock& lock : locks) appendActiveLock(out_, lock, mountPrefix_);
  out_ += "</D:lockdiscovery>";
}

// The status comes after the properties it applies to, so a caller can write the values first and
// name their status at the end.
void MultistatusWriter::endPropstat(unsigned status) {
  out_ += "</D:prop>";
  appendStatusLine(out_, status);
  out_ += "</D:propstat>";
}

// Groups without sorting or extra storage. For the statuses 200, 404, 200 the first entry writes a
// propstat with names one and three, the second writes the 404, and the third is skipped because
// an earlier entry has its status. Empty results write nothing.
void MultistatusWriter::propertyStatuses(std::span<const PropertyStatus> results) {
  for (auto group = results.begin(); group != results.end(); ++group) {
    const unsigned status = group->status;
    const bool written = std::any_of(results.begin(), group, [&](const PropertyStatus& earlier) {
      return earlier.status == status;
    });
    if (written) continue;
    beginPropstat();
    // Starts at `group`, since no entry before it has this status.
    for (auto result = group; result != results.end(); ++result) {
      if (result->status == status) emptyProperty(result->name);
    }
    endPropstat(status);
  }
}

// The precondition is written as an element name without escaping, so it must be a bare local name
// of the DAV: namespace.
void MultistatusWriter::status(unsigned status, std::string_view precondition) {
  appendStatusLine(out_, status);
  if (precondition.empty()) return;
  out_ += "<D:error><D:";
  out_ += precondition;
  out_ += "/></D:error>";
}

void MultistatusWriter::endResponse() {
  out_ += "</D:response>";
}

// Moves the buffer out, so this has to be the last call on the writer.
std::string MultistatusWriter::finish() {
  out_ += "</D:multistatus>\n";
  return std::move(out_);
}

// A document of its own, outside any multistatus root, so it declares D itself.
std::string lockBody(const ActiveLock& lock, std::string_view mountPrefix) {
  std::string out(kDeclaration);
  out += "<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery>";
  appendActiveLock(out, lock, mountPrefix);
  out += "</D:lockdiscovery></D:prop>\n";
  return out;
}

std::string errorBody(std::string_view precondition, std::span<const DavPath> hrefs,
                      std::string_view mountPrefix) {
  std::string out(kDeclaration);
  out += "<D:error xmlns:D=\"DAV:\"><D:";
  out += precondition;
  // Without hrefs the precondition is an empty element; with them its name is needed again for the
  // end tag.
  if (hrefs.empty()) {
    out += "/>";
  } else {
    out += '>';
    for (const DavPath& path : hrefs) {
      out += "<D:href>";
      appendHref(out, path, mountPrefix);
      out += "</D:href>";
    }
    out += "</D:";
    out += precondition;
    out += '>';
  }
  out += "</D:error>\n";
  return out;
}

}  // namespace dav
