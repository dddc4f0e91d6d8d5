// A small blocking HTTP/1.1 client over loopback for the HTTP tests; one connection, reused.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace testing_support {

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const;
};

class HttpClient {
 public:
  // Connects to `address` (loopback only: "127.0.0.1" or "::1").
  explicit HttpClient(std::uint16_t port, std::string address = "127.0.0.1");
  ~HttpClient();

  // Sends one request and reads the answer. `cookie` goes in the Cookie header when set.
  HttpReply request(boost::beast::http::verb method, const std::string& target,
                    const std::string& body = {},
                    const std::map<std::string, std::string>& headers = {});
  HttpReply get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
    return request(boost::beast::http::verb::get, target, {}, headers);
  }

 private:
  void connect();

  std::uint16_t port_;
  std::string address_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
  boost::beast::flat_buffer buffer_;
};

}  // namespace testing_support
