// Reading a request body into a tree of elements, with Expat, safely: namespaces resolved, no
// document type declaration (so no entity of any kind, internal, external or parameter), and caps
// on the body's bytes, the elements' depth and their number.
#pragma once

#include "XmlName.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

struct XmlLimits {
  std::size_t maxBytes = 1 << 20;
  std::size_t maxDepth = 64;
  std::size_t maxElements = 10000;
  // In all, over every element, namespace declarations included: a body of nothing but
  // attributes costs some 40 times its size.
  std::size_t maxAttributes = 10000;
  // The XML values the request bodies keep (RequestBodies.h), in all, each written with the
  // namespaces in scope (contentFragment).
  std::size_t maxKeptBytes = 4 << 20;
};

// A namespace declaration as written on an element: xmlns:prefix="uri", or xmlns="uri" with an
// empty prefix (an empty uri then undeclares the default namespace).
struct XmlNamespace {
  std::string prefix;
  std::string uri;
};

struct XmlAttribute {
  XmlName name;
  std::string prefix;  // as written; empty for an attribute in no namespace
  std::string value;   // after the parser's normalisation and references
};

// Not copied nor moved: its children point back at it.
struct XmlElement {
  XmlElement() = default;
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;

  XmlName name;
  std::string prefix;  // as written; empty when the element is in the default namespace or none
  std::vector<XmlNamespace> declarations;  // those written on this element, in order
  std::vector<XmlAttribute> attributes;    // the others, in order
  std::string lang;                        // the xml:lang in scope here; empty when none
  const XmlElement* parent = nullptr;      // null for the root

  // The content in document order: an element, or a run of text (adjacent text, CDATA
  // sections included, joined into one run). Comments and processing instructions are dropped.
  struct Child {
    std::unique_ptr<XmlElement> element;  // null for text
    std::string text;
  };
  std::vector<Child> children;

  // The child elements, in order.
  std::vector<const XmlElement*> elements() const;
  // The first child element of that name, or null.
  const XmlElement* find(const XmlName& child) const;
  // The text directly inside this element (not its descendants'), joined.
  std::string text() const;
};

// Parses a whole body and answers its root element. The body may declare its encoding (UTF-8,
// UTF-16, ISO-8859-1, US-ASCII); names and text come out in UTF-8. Throws RequestError: 413
// when the body holds more than `limits.maxBytes` bytes, else 400 saying what was wrong (where
// Expat found it not well-formed, with line and column; a document type declaration; an element
// deeper than `limits.maxDepth`, past `limits.maxElements` or `limits.maxAttributes`).
std::unique_ptr<XmlElement> parseXml(std::string_view body, const XmlLimits& limits = {});

}  // namespace dav
