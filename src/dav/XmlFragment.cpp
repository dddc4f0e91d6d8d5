#include "XmlFragment.h"

#include "XmlText.h"

#include <algorithm>

namespace dav {
namespace {

void appendQualified(std::string& out, const std::string& prefix, const std::string& local) {
  if (!prefix.empty()) {
    out += prefix;
    out += ':';
  }
  out += local;
}

void appendDeclaration(std::string& out, const XmlNamespace& declaration) {
  out += declaration.prefix.empty() ? " xmlns" : " xmlns:";
  out += declaration.prefix;
  out += "=\"";
  appendEscapedAttribute(out, declaration.uri);
  out += '"';
}

// Every declaration in scope at `element`, outermost first; an inner one replaces an outer one
// of the same prefix.
std::vector<XmlNamespace> inScope(const XmlElement& element) {
  std::vector<const XmlElement*> chain;
  for (const XmlElement* e = &element; e; e = e->parent) chain.push_back(e);
  std::vector<XmlNamespace> scope;
  for (auto e = chain.rbegin(); e != chain.rend(); ++e) {
    for (const XmlNamespace& declaration : (*e)->declarations) {
      auto same = std::find_if(scope.begin(), scope.end(), [&](const XmlNamespace& d) {
        return d.prefix == declaration.prefix;
      });
      if (same != scope.end()) {
        same->uri = declaration.uri;
      } else {
        scope.push_back(declaration);
      }
    }
  }
  return scope;
}

void appendElement(std::string& out, const XmlElement& element,
                   const std::vector<XmlNamespace>& declarations) {
  out += '<';
  appendQualified(out, element.prefix, element.name.local);
  for (const XmlNamespace& declaration : declarations) appendDeclaration(out, declaration);
  for (const XmlAttribute& attribute : element.attributes) {
    out += ' ';
    appendQualified(out, attribute.prefix, attribute.name.local);
    out += "=\"";
    appendEscapedAttribute(out, attribute.value);
    out += '"';
  }
  if (element.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const XmlElement::Child& child : element.children) {
    if (child.element) {
      appendElement(out, *child.element, child.element->declarations);
    } else {
      appendEscapedText(out, child.text);
    }
  }
  out += "</";
  appendQualified(out, element.prefix, element.name.local);
  out += '>';
}

}  // namespace

std::string contentFragment(const XmlElement& element) {
  std::string out;
  for (const XmlElement::Child& child : element.children) {
    if (child.element) {
      appendElement(out, *child.element, inScope(*child.element));
    } else {
      appendEscapedText(out, child.text);
    }
  }
  return out;
}

}  // namespace dav
