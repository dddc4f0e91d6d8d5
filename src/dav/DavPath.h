// Paths below the mount prefix of the WebDAV door ("/dav"): read from a request's target or its
// Destination header into decoded names, and written back as hrefs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

// The longest name a segment may decode to, in bytes: what a file system takes.
inline constexpr std::size_t kMaxSegmentBytes = 255;

struct DavPath {
  // The names below the mount prefix, percent-decoded, each well-formed UTF-8 of 1 to
  // kMaxSegmentBytes bytes, none "." or "..", none holding '/', '\' or a control character.
  // Empty for the mount itself.
  std::vector<std::string> segments;
  // Read: the path ended in '/'. Written: the href ends in '/' (a collection).
  bool trailingSlash = false;

  bool operator==(const DavPath&) const = default;
};

// Reads a request's target: the path (the query cut off) must be `mountPrefix` itself (written
// without a trailing '/', as "/dav") or lie below it. Throws RequestError: 404 for a path outside
// the mount, 400 for a malformed escape or a segment the rules above refuse (saying which).
DavPath parseDavPath(std::string_view target, std::string_view mountPrefix);

// How the request reached the server, to tell whether a URI names this server: its scheme
// ("http" or "https", as the client used it) and its Host header.
struct RequestOrigin {
  std::string_view scheme;
  std::string_view host;
};

// Reads a Destination header (or an If header's resource tag): an absolute URI or an absolute
// path. An absolute URI must name the request's own scheme, host and port (a missing port is
// the scheme's default; hosts compare without case) and carry no user information; the path
// must lie below the mount. Neither form may carry a query or a fragment. Throws RequestError:
// 502 for another server or a path outside the mount, 400 for anything malformed (as
// parseDavPath says).
DavPath parseDestination(std::string_view value, const RequestOrigin& origin,
                         std::string_view mountPrefix);

// The href of `path`: `mountPrefix`, then each segment percent-encoded as one segment (every
// byte outside RFC 3986's unreserved set escaped), joined by '/'; a '/' after the mount itself
// and after the last segment when `trailingSlash`. Appends to `out`.
void appendHref(std::string& out, const DavPath& path, std::string_view mountPrefix);
std::string hrefOf(const DavPath& path, std::string_view mountPrefix);

}  // namespace dav
