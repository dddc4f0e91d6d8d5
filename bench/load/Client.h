// One keep-alive HTTP/1.1 connection of the load generator, driven from a coroutine.
#pragma once

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace load {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

struct Reply {
  unsigned status = 0;
  std::string body;
  std::string setCookies;  // the name=value of every cookie the answer set, joined by "; "
  bhttp::fields fields;    // all of the answer's header fields
};

using Fields = std::vector<std::pair<std::string, std::string>>;

class Client {
 public:
  explicit Client(net::any_io_executor executor) : socket_(std::move(executor)) {}

  net::awaitable<void> connect(const std::string& host, std::uint16_t port);
  // Every later request names `address` as its client in X-Forwarded-For, as a proxy that the
  // server trusts would.
  void forwardFor(std::string address) { forwardedFor_ = std::move(address); }
  // Closes the connection and opens a new one to the same server.
  net::awaitable<void> reconnect();
  // Sends one request and reads its answer; `cookie` goes into the Cookie header when set,
  // `extra` fields too.
  net::awaitable<Reply> request(bhttp::verb method, const std::string& target, std::string body,
                                const std::string& cookie, const Fields& extra = {});
  // PUTs a file's bytes as the raw body, read from disk in large pieces.
  net::awaitable<Reply> putFile(const std::string& target, const std::string& path,
                                const std::string& cookie, const std::string& fileName);
  // Sends the file's bytes from `offset` to its end as the raw body of a `method` request with
  // the `extra` fields.
  net::awaitable<Reply> sendFile(const std::string& method, const std::string& target,
                                 const std::string& path, std::uint64_t offset,
                                 const Fields& extra);

 private:
  net::awaitable<Reply> readReply(bool head = false);

  std::string host_;
  std::uint16_t port_ = 0;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  std::string forwardedFor_;
};

}  // namespace load
