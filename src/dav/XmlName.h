// Qualified XML names, as WebDAV names properties and elements: a namespace and a local name.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace dav {

inline constexpr std::string_view kDavNamespace = "DAV:";
// The namespace of the net disk's own live properties ("shared").
inline constexpr std::string_view kNetdiskNamespace = "urn:netdisk:";
// Bound to the prefix "xml" in every document; never declared.
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

struct XmlName {
  std::string space;  // the namespace name; empty for a name in no namespace
  std::string local;

  auto operator<=>(const XmlName&) const = default;
  bool is(std::string_view ns, std::string_view name) const { return space == ns && local == name; }
};

// A name in the DAV: namespace.
inline XmlName davName(std::string_view local) {
  return {std::string(kDavNamespace), std::string(local)};
}

// "{namespace}local", for messages.
inline std::string describe(const XmlName& name) {
  return "{" + name.space + "}" + name.local;
}

}  // namespace dav
