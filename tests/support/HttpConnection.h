// One blocking HTTP/1.1 connection over loopback for the tests: requests as Beast messages or
// as raw bytes, answers read one at a time, and whether the server has closed its end.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

class HttpConnection {
 public:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  using Reply = boost::beast::http::response<boost::beast::http::string_body>;

  // Connects to `address` (loopback only: "127.0.0.1" or "::1"). Every read gives up with
  // boost::asio::error::timed_out after `readTimeout` without a byte; zero waits for ever.
  explicit HttpConnection(std::uint16_t port,
                          std::chrono::seconds readTimeout = std::chrono::seconds(5),
                          const std::string& address = "127.0.0.1");

  void sendRaw(std::string_view bytes);
  // Sends `request`, with a Content-Length from its body unless it has one or is chunked.
  void send(Request request);
  // Reads the next answer; `toHead` when it answers a HEAD request, so no body follows.
  Reply read(bool toHead = false);
  // Sends `request` and reads its answer.
  Reply ask(Request request);
  // True when the server has closed its end: the next read, within the timeout, sees the end
  // of the stream and nothing before it.
  bool closedByServer();

  void close() { socket_.close(); }
  boost::asio::ip::tcp::socket& socket() { return socket_; }

  // What Beast reads through (a synchronous read stream), so that every read keeps the timeout.
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    if (!awaitBytes(ec)) return 0;
    return socket_.read_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code ec;
    const std::size_t bytes = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return bytes;
  }

 private:
  // Waits until a read would not block; false, with `ec` set, when the timeout ran out first.
  bool awaitBytes(boost::system::error_code& ec);

  std::chrono::seconds readTimeout_;
  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_{context_};
  boost::beast::flat_buffer buffer_;
};

// A request for the loopback server; send() gives it its Content-Length.
HttpConnection::Request makeRequest(boost::beast::http::verb method, std::string target,
                                    std::string body = {});

}  // namespace testing_support
