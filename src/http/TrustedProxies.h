// The reverse proxies whose word on the client is taken: from them alone, X-Forwarded-For names
// the client, X-Forwarded-Proto tells whether it came over HTTPS, and X-Forwarded-Prefix the
// path the proxy serves the program under.
#pragma once

#include "Cidr.h"
#include "Message.h"

#include <boost/asio/ip/address.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace http {

// Who sent a request, as far as the server can believe it.
struct ForwardedClient {
  boost::asio::ip::address address;
  bool https = false;  // a trusted proxy said the client reached it over HTTPS
  // The path a trusted proxy said it serves the program under and takes off on the way in
  // ("/disk"), for the links that must name the whole path (WebDAV's hrefs). Empty without one,
  // and when the header is no plain absolute path: '/' and segments of RFC 3986's unreserved
  // characters, sub-delimiters, ':', '@' and %-escapes, none "." or "..", no trailing '/'.
  std::string prefix;
};

// X-Forwarded-Prefix's value when it is a prefix as ForwardedClient::prefix allows, else empty.
std::string forwardedPrefix(std::string_view value);

class TrustedProxies {
 public:
  TrustedProxies() = default;  // trusts no one
  explicit TrustedProxies(std::vector<Cidr> networks) : networks_(std::move(networks)) {}

  bool trusts(const boost::asio::ip::address& address) const;

  // The client of a request that `peer` sent. From a peer that is not trusted: the peer itself.
  // From a trusted one: the right-most address of X-Forwarded-For that is not trusted, since
  // each proxy appends the address it was reached from and everything left of the last
  // untrusted hop may be made up by the client; when every listed address is trusted, the
  // left-most; when an entry is not an address, the hop right of it.
  ForwardedClient clientOf(const boost::asio::ip::address& peer,
                           const RequestHeader& request) const;

 private:
  std::vector<Cidr> networks_;
};

}  // namespace http
