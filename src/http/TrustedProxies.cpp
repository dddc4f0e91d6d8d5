/*
 * Works out the client behind a request that came through proxies: its address, whether it used
 * https, and the path prefix it was served under. clientOf() reads the forwarding headers only
 * when the connected peer is in a trusted network, then follows X-Forwarded-For back from the
 * nearest hop.
 */
#include "TrustedProxies.h"

#include "Message.h"
#include "base/Ascii.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace http {
namespace {

namespace ip = boost::asio::ip;

// All X-Forwarded-For fields of the request as one list, in the order the hops added them.
std::string forwardedFor(const RequestHeader& request) {
  std::string list;
  const auto [first, last] = request.equal_range("X-Forwarded-For");
  for (auto field = first; field != last; ++field) {
    if (!list.empty()) list += ',';
    list += toStd(field->value());
  }
  return list;
}

bool isPathCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("-._~!$&'()*+,;=:@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string forwardedPrefix(std::string_view value) {
  value = base::trim(value);
  // A lone "/" or a trailing slash gives an empty prefix, so a non-empty result can be put before
  // a path that starts with a slash.
  if (value.size() < 2 || value.front() != '/' || value.back() == '/') return {};
  std::string_view rest = value.substr(1);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return {};
    if (!std::all_of(segment.begin(), segment.end(), isPathCharacter)) return {};
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return std::string(value);
}

bool TrustedProxies::trusts(const ip::address& address) const {
  return std::any_of(networks_.begin(), networks_.end(),
                     [&](const Cidr& network) { return network.contains(address); });
}

ForwardedClient TrustedProxies::clientOf(const ip::address& peer,
                                         const RequestHeader& request) const {
  if (!trusts(peer)) return {peer, false, {}};
  ForwardedClient client{
      peer, base::equalsIgnoringCase(base::trim(toStd(request["X-Forwarded-Proto"])), "https"),
      forwardedPrefix(toStd(request["X-Forwarded-Prefix"]))};
  const std::string list = forwardedFor(request);
  std::string_view rest = list;
  // Reads from the right, where each proxy appends. With P and Q trusted, peer P and the list "A,
  // B, Q" give B: A is not read, since B could have sent it itself.
  while (trusts(client.address) && !rest.empty()) {
    const auto comma = rest.rfind(',');
    const std::size_t from = comma == std::string_view::npos ? 0 : comma + 1;
    const std::string entry(base::trim(rest.substr(from)));
    rest = rest.substr(0, comma == std::string_view::npos ? 0 : comma);
    boost::system::error_code ec;
    const ip::address hop = ip::make_address(entry, ec);
    // An entry that is no address ends the walk, leaving the last hop read as the client.
    if (ec) break;
    client.address = hop;
  }
  return client;
}

}  // namespace http
