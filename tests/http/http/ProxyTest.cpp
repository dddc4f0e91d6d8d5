// Requests that come through a reverse proxy: whose word on the client is taken, and how the
// limit on one client's connections holds when all of them share the proxy's connections.
#include "ServerFixture.h"

#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace http::testing {
namespace {

// Polls every 5 ms for up to 5 seconds and returns false if the time runs out. The predicate runs
// without any lock held, so it has to take what it needs itself, as heldCount() does.
template <class Predicate>
bool waitUntil(Predicate done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Parks the requests to /hold together with their responders, so that a test decides how long a
// client keeps its places under the limit.
class ProxyTest : public ServerTest {
 protected:
  static constexpr std::size_t kPerAddress = 2;

  // Serves /who (the client and whether it came over HTTPS) and /hold (answered only once
  // release() is called), trusting `proxy`, or no one.
  void serve(const char* proxy) {
    server_.reset();
    ServerOptions o = options();
    o.connectionsPerAddress = kPerAddress;
    // `proxy` must be text that Cidr::parse accepts, as the result is dereferenced at once. With a
    // null pointer the option keeps its default.
    if (proxy) o.trustedProxies = TrustedProxies({*Cidr::parse(proxy)});
    Router router = routes();
    router.text("/who", {[](StringRequest&& request, Responder responder) {
                  const std::string who =
                      responder.clientAddress() + (responder.viaHttps() ? " https" : " http");
                  responder.send(textResponse(request, bhttp::status::ok, "text/plain", who));
                }});
    router.text("/hold", {[this](StringRequest&& request, Responder responder) {
                  // Handlers run on the server's I/O threads, while the test thread reads and
                  // empties the list.
                  const std::lock_guard lock{heldMutex_};
                  held_.emplace_back(std::move(request), std::move(responder));
                }});
    server_ = std::make_unique<Server>(o, std::move(router));
    server_->start();
  }

  void release() {
    const std::lock_guard lock{heldMutex_};
    for (auto& [request, responder] : held_) {
      responder.send(textResponse(request, bhttp::status::ok, "text/plain", "released"));
    }
    held_.clear();
  }

  std::size_t heldCount() {
    const std::lock_guard lock{heldMutex_};
    return held_.size();
  }

  static HttpConnection::Request forwarded(const std::string& target,
                                           const std::map<std::string, std::string>& fields) {
    auto request = makeRequest(bhttp::verb::get, target);
    // set() replaces a field of the same name, so several forwarded addresses have to share one
    // comma-separated value.
    for (const auto& [name, value] : fields) request.set(name, value);
    return request;
  }

  std::mutex heldMutex_;
  std::vector<std::pair<StringRequest, Responder>> held_;
};

TEST_F(ProxyTest, ForwardedFieldsFromAnUntrustedPeerAreIgnored) {
  serve(nullptr);
  HttpConnection client = connect();
  const auto reply = client.ask(
      forwarded("/who", {{"X-Forwarded-For", "198.51.100.1"}, {"X-Forwarded-Proto", "https"}}));
  EXPECT_EQ(reply.body(), "127.0.0.1 http");
}

TEST_F(ProxyTest, ATrustedProxyNamesTheClientOfEachRequest) {
  serve("127.0.0.1");
  HttpConnection proxy = connect();
  EXPECT_EQ(proxy
                .ask(forwarded("/who", {{"X-Forwarded-For", "6.6.6.6, 198.51.100.1"},
                                        {"X-Forwarded-Proto", "https"}}))
                .body(),
            "198.51.100.1 https");
  EXPECT_EQ(proxy.ask(forwarded("/who", {{"X-Forwarded-For", "198.51.100.2"}})).body(),
            "198.51.100.2 http")
      << "the next request on the same connection is another client's";
  // Without forwarded fields the peer's own address is used; nothing carries over from the
  // requests before.
  EXPECT_EQ(proxy.ask(forwarded("/who", {})).body(), "127.0.0.1 http");
}

TEST_F(ProxyTest, TheConnectionLimitCountsTheProxysClientsNotTheProxy) {
  serve("127.0.0.1");
  std::deque<HttpConnection> connections;
  for (std::size_t i = 0; i < kPerAddress + 2; ++i) connections.emplace_back(server_->port());
  for (std::size_t i = 0; i < kPerAddress; ++i) {
    connections[i].send(forwarded("/hold", {{"X-Forwarded-For", "198.51.100.1"}}));
  }
  // send() does not wait for the server. Without this wait the next request could overtake a held
  // one and find a place still free.
  ASSERT_TRUE(waitUntil([&] { return heldCount() == kPerAddress; }));

  const auto past =
      connections[kPerAddress].ask(forwarded("/echo", {{"X-Forwarded-For", "198.51.100.1"}}));
  EXPECT_EQ(past.result(), bhttp::status::service_unavailable);
  EXPECT_EQ(past.body(), "Too many connections from your address.\n");
  EXPECT_EQ(connections[kPerAddress + 1]
                .ask(forwarded("/who", {{"X-Forwarded-For", "198.51.100.2"}}))
                .body(),
            "198.51.100.2 http")
      << "another client through the same proxy is served";

  release();
  // The held answers must be read first, or the ask() below would take "released" on connection 0
  // for its own answer.
  for (std::size_t i = 0; i < kPerAddress; ++i) EXPECT_EQ(connections[i].read().body(), "released");
  EXPECT_EQ(connections[0].ask(forwarded("/who", {{"X-Forwarded-For", "198.51.100.1"}})).body(),
            "198.51.100.1 http")
      << "answered requests give their client's places back";
}

}  // namespace
}  // namespace http::testing
