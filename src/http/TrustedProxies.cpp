#include "TrustedProxies.h"

#include "Message.h"
#include "base/Ascii.h"

#include <algorithm>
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

}  // namespace

bool TrustedProxies::trusts(const ip::address& address) const {
  return std::any_of(networks_.begin(), networks_.end(),
                     [&](const Cidr& network) { return network.contains(address); });
}

ForwardedClient TrustedProxies::clientOf(const ip::address& peer,
                                         const RequestHeader& request) const {
  if (!trusts(peer)) return {peer, false};
  ForwardedClient client{
      peer, base::equalsIgnoringCase(base::trim(toStd(request["X-Forwarded-Proto"])), "https")};
  const std::string list = forwardedFor(request);
  std::string_view rest = list;
  while (trusts(client.address) && !rest.empty()) {
    const auto comma = rest.rfind(',');
    const std::size_t from = comma == std::string_view::npos ? 0 : comma + 1;
    const std::string entry(base::trim(rest.substr(from)));
    rest = rest.substr(0, comma == std::string_view::npos ? 0 : comma);
    boost::system::error_code ec;
    const ip::address hop = ip::make_address(entry, ec);
    if (ec) break;
    client.address = hop;
  }
  return client;
}

}  // namespace http
