// One keep-alive HTTP/1.1 connection of the load generator, driven from a coroutine.
#pragma once

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <string>

namespace load {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

struct Reply {
  unsigned status = 0;
  std::string body;
  std::string setCookies;  // the name=value of every cookie the answer set, joined by "; "
};

class Client {
 public:
  explicit Client(net::any_io_executor executor) : socket_(std::move(executor)) {}

  net::awaitable<void> connect(const std::string& host, std::uint16_t port);
  // Every later request names `address` as its client in X-Forwarded-For, as a proxy that the
  // server trusts would.
  void forwardFor(std::string address) { forwardedFor_ = std::move(address); }
  // Sends one request and reads its answer; `cookie` goes into the Cookie header when set.
  net::awaitable<Reply> request(bhttp::verb method, const std::string& target, std::string body,
                                const std::string& cookie);
  // PUTs a file's bytes as the raw body, read from disk in large pieces.
  net::awaitable<Reply> putFile(const std::string& target, const std::string& path,
                                const std::string& cookie, const std::string& fileName);

 private:
  net::awaitable<Reply> readReply();

  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  std::string forwardedFor_;
};

}  // namespace load
