/*
 * Reads request targets and Destination values into decoded segments and writes such paths back as
 * percent-encoded hrefs. Both parsers reduce their input to a plain path and share
 * readBelowMount(), which walks it segment by segment through decodeSegment(), so the same rules
 * for names hold for source and destination. They differ in the status for a path outside the
 * mount. The functions keep no state.
 */
#include "DavPath.h"

#include "RequestError.h"

#include "base/Ascii.h"
#include "base/Utf8.h"
#include "http/Percent.h"

#include <algorithm>
#include <optional>

namespace dav {
namespace {

[[noreturn]] void refuse(const std::string& why) {
  throw RequestError(400, why);
}

// Decodes first and tests the decoded name, so escapes hide nothing: "%2e%2e" is refused as a dot
// segment and "a%2Fb" for its slash. The length counts decoded bytes, so "%C3%A9" counts as 2, not
// 6.
std::string decodeSegment(std::string_view raw) {
  const std::string quoted = "the path segment \"" + std::string(raw) + "\"";
  std::optional<std::string> decoded = http::percentDecode(raw);
  if (!decoded) refuse(quoted + " holds a malformed %-escape");
  const std::string& name = *decoded;
  if (name.empty()) refuse("the path holds an empty segment (\"//\")");
  if (name == "." || name == "..") refuse(quoted + " is a dot segment");
  if (name.size() > kMaxSegmentBytes) {
    refuse(quoted + " decodes to " + std::to_string(name.size()) + " bytes; a name holds at most " +
           std::to_string(kMaxSegmentBytes));
  }
  if (!base::isValidUtf8(name)) refuse(quoted + " does not decode to UTF-8");
  for (const char c : name) {
    if (c == '/' || c == '\\') refuse(quoted + " holds a slash or a backslash");
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
    // non-ASCII name would be refused as holding a control character.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      refuse(quoted + " holds a control character");
    }
  }
  return std::move(*decoded);
}

// The segments of `path`, which must be `mountPrefix` or lie below it; false when it does not.
bool readBelowMount(std::string_view path, std::string_view mountPrefix, DavPath& out) {
  if (!path.starts_with(mountPrefix)) return false;
  std::string_view rest = path.substr(mountPrefix.size());
  if (rest.empty()) return true;
  // The prefix must end at a segment border: "/davx" starts with "/dav" but does not lie below it.
  if (rest.front() != '/') return false;
  rest.remove_prefix(1);
  out.trailingSlash = true;
  // For "/dav/a/b/" the rest is "a/b/": the loop takes "a", then "b", and ends with trailingSlash
  // true; without the last slash it ends false. A doubled slash leaves an empty segment, which
  // decodeSegment() refuses.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    out.segments.push_back(decodeSegment(rest.substr(0, slash)));
    out.trailingSlash = slash != std::string_view::npos;
    rest = out.trailingSlash ? rest.substr(slash + 1) : std::string_view{};
  }
  return true;
}

struct HostPort {
  std::string_view host;
  std::string_view port;  // empty when none was written
};

// Splits "host", "host:port", "[v6]" or "[v6]:port".
HostPort splitHostPort(std::string_view authority) {
  // The colons inside a bracketed IPv6 address are not port separators, so the search starts at
  // the bracket's end: "[::1]:8443" has it at index 4 and the colon at 5, giving host "[::1]" and
  // port "8443".
  const std::size_t close = authority.starts_with('[') ? authority.find(']') : 0;
  const std::size_t colon = authority.find(':', close == std::string_view::npos ? 0 : close);
  if (colon == std::string_view::npos) return {authority, {}};
  return {authority.substr(0, colon), authority.substr(colon + 1)};
}

// Fills in the default port so that "host" and "host:443" count as the same server under https. An
// empty port, as in "host:", is treated like a missing one.
std::string_view portOr(std::string_view port, std::string_view scheme) {
  if (!port.empty()) return port;
  return base::equalsIgnoringCase(scheme, "https") ? "443" : "80";
}

bool sameServer(std::string_view scheme, std::string_view authority, const RequestOrigin& origin) {
  const HostPort theirs = splitHostPort(authority);
  const HostPort ours = splitHostPort(origin.host);
  return base::equalsIgnoringCase(scheme, origin.scheme) &&
         base::equalsIgnoringCase(theirs.host, ours.host) &&
         portOr(theirs.port, scheme) == portOr(ours.port, origin.scheme);
}

// Appends `name` with every byte outside RFC 3986's unreserved set escaped, as
// http::percentEncodeSegment does, without a string of its own: hrefs are written by the
// thousand.
void appendEncodedSegment(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : name) {
    // Unsigned, so that the shift below yields an index from 0 to 15: byte 0xC3 gives 12 and 3,
    // written "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool alphaNumeric =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alphaNumeric || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

}  // namespace

DavPath parseDavPath(std::string_view target, std::string_view mountPrefix) {
  // The query is cut off before anything else is read; without a '?' the whole target is the path.
  const std::string_view path = target.substr(0, target.find('?'));
  DavPath result;
  if (!readBelowMount(path, mountPrefix, result)) {
    throw RequestError(
        404, "the path " + std::string(path) + " lies outside " + std::string(mountPrefix) + "/");
  }
  return result;
}

DavPath parseDestination(std::string_view value, const RequestOrigin& origin,
                         std::string_view mountPrefix) {
  if (value.empty()) refuse("the Destination is empty");
  if (value.find_first_of("?#") != std::string_view::npos) {
    refuse("the Destination " + std::string(value) + " holds a query or a fragment");
  }
  std::string_view path = value;
  if (!value.starts_with('/')) {
    const std::size_t schemeEnd = value.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
      refuse("the Destination " + std::string(value) + " is neither an absolute URI nor a path");
    }
    const std::string_view scheme = value.substr(0, schemeEnd);
    const std::string_view rest = value.substr(schemeEnd + 3);
    const std::size_t pathStart = std::min(rest.find('/'), rest.size());
    const std::string_view authority = rest.substr(0, pathStart);
    // Only the authority is searched, so an '@' in a file name is accepted.
    if (authority.find('@') != std::string_view::npos) {
      refuse("the Destination " + std::string(value) + " carries user information");
    }
    if (!sameServer(scheme, authority, origin)) {
      throw RequestError(502, "the Destination " + std::string(value) +
                                  " names another server than " + std::string(origin.scheme) +
                                  "://" + std::string(origin.host));
    }
    path = rest.substr(pathStart);
  }
  DavPath result;
  // Outside the mount is 502 here, where parseDavPath() answers 404; a bad segment still throws
  // 400 from decodeSegment().
  if (!readBelowMount(path, mountPrefix, result)) {
    throw RequestError(502, "the Destination " + std::string(value) + " lies outside " +
                                std::string(mountPrefix) + "/");
  }
  return result;
}

void appendHref(std::string& out, const DavPath& path, std::string_view mountPrefix) {
  out += mountPrefix;
  out += '/';
  for (std::size_t i = 0; i < path.segments.size(); ++i) {
    if (i > 0) out += '/';
    appendEncodedSegment(out, path.segments[i]);
  }
  // The mount itself already ends in the '/' written above, so a second one is added only after a
  // segment: "/dav/" for no segments, "/dav/a/" for one.
  if (path.trailingSlash && !path.segments.empty()) out += '/';
}

std::string hrefOf(const DavPath& path, std::string_view mountPrefix) {
  std::string href;
  appendHref(href, path, mountPrefix);
  return href;
}

}  // namespace dav
