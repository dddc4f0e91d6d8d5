/*
 * Checks how a client's address and its use of https are worked out from the connection's peer and
 * the X-Forwarded headers. The helpers build a list of trusted networks and a request header, and
 * both tests hand these to clientOf. The headers count only when the peer itself is in a trusted
 * network; otherwise the peer's own address stands and https is false.
 */
#include "http/TrustedProxies.h"

#include <gtest/gtest.h>

#include <vector>

namespace http {
namespace {

namespace ip = boost::asio::ip;

TrustedProxies proxies(const std::vector<const char*>& blocks) {
  std::vector<Cidr> networks;
  networks.reserve(blocks.size());
  // Each block must be one that Cidr::parse accepts, since the result is dereferenced without a
  // check.
  for (const char* block : blocks) networks.push_back(*Cidr::parse(block));
  return TrustedProxies(std::move(networks));
}

RequestHeader request(const std::vector<const char*>& forwardedFor, const char* proto = nullptr) {
  RequestHeader header;
  // insert adds a further field of the same name where set would replace it, which the case with
  // two fields needs.
  for (const char* value : forwardedFor) header.insert("X-Forwarded-For", value);
  if (proto) header.set("X-Forwarded-Proto", proto);
  return header;
}

TEST(TrustedProxies, TakesTheRightMostUntrustedHopFromTrustedPeersOnly) {
  const TrustedProxies trusted = proxies({"127.0.0.1", "10.0.0.0/8", "fd00::/8"});
  struct Case {
    const char* peer;
    std::vector<const char*> forwardedFor;
    const char* client;
  };
  const Case cases[] = {
      {"203.0.113.5", {"198.51.100.1"}, "203.0.113.5"},  // an untrusted peer names no one
      {"127.0.0.1", {}, "127.0.0.1"},                    // the proxy's own request
      {"127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
      {"::ffff:127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},     // a mapped peer is trusted alike
      {"127.0.0.1", {"6.6.6.6, 198.51.100.1"}, "198.51.100.1"},   // the client made up the left
      {"127.0.0.1", {"198.51.100.1, 10.1.1.1"}, "198.51.100.1"},  // past a trusted hop
      {"127.0.0.1", {"6.6.6.6", "198.51.100.1 ,10.1.1.1"}, "198.51.100.1"},  // fields joined
      {"127.0.0.1", {" 2001:db8::7 , fd00::1"}, "2001:db8::7"},
      {"127.0.0.1", {"10.2.2.2, 10.1.1.1"}, "10.2.2.2"},  // all trusted: the furthest
      {"127.0.0.1", {"garbage, 10.1.1.1"}, "10.1.1.1"},   // not an address: the hop right of it
      {"127.0.0.1", {"198.51.100.1:4711"}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    const ForwardedClient client =
        trusted.clientOf(ip::make_address(c.peer), request(c.forwardedFor));
    EXPECT_EQ(client.address, ip::make_address(c.client))
        << c.peer << " " << (c.forwardedFor.empty() ? "" : c.forwardedFor.back());
  }
}

TEST(TrustedProxies, BelievesHttpsOnlyFromATrustedPeer) {
  const TrustedProxies trusted = proxies({"127.0.0.1"});
  const auto proxy = ip::make_address("127.0.0.1");
  EXPECT_TRUE(trusted.clientOf(proxy, request({}, "https")).https);
  EXPECT_TRUE(trusted.clientOf(proxy, request({}, " HTTPS")).https);
  EXPECT_FALSE(trusted.clientOf(proxy, request({}, "http")).https);
  EXPECT_FALSE(trusted.clientOf(proxy, request({})).https);
  EXPECT_FALSE(trusted.clientOf(ip::make_address("127.0.0.2"), request({}, "https")).https);
  EXPECT_FALSE(TrustedProxies().clientOf(proxy, request({"198.51.100.1"}, "https")).https)
      << "no proxy is trusted unless named";
}

}  // namespace
}  // namespace http
