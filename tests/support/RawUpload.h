// An upload sent by hand over a connection of its own, as a browser sends it but one step at a
// time: the header first, asking whether to go on, then the body, in as many parts as the
// test likes.
#pragma once

#include "NetdiskServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

class RawUpload {
 public:
  using Reply = boost::beast::http::response<boost::beast::http::string_body>;

  // Sends the header of an upload of `length` bytes as `fileName` by `page`'s upload control,
  // with "Expect: 100-continue". Reads give up after ten seconds.
  RawUpload(std::uint16_t port, const NetdiskPage& page, const std::string& fileName,
            std::uint64_t length);

  // Reads the server's next answer: 100 when it takes the body, else its final answer.
  Reply read();
  void send(std::string_view bytes);
  // Whether the server has closed the connection (what it sent before is read and dropped).
  bool closedByServer();

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
  boost::beast::flat_buffer buffer_;
};

}  // namespace testing_support
