#include "RawUpload.h"

#include <boost/asio/write.hpp>

#include <sys/socket.h>
#include <sys/time.h>

namespace testing_support {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;

RawUpload::RawUpload(std::uint16_t port, const NetdiskPage& page, const std::string& fileName,
                     std::uint64_t length) {
  socket_.connect({net::ip::make_address("127.0.0.1"), port});
  const timeval timeout{10, 0};
  ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  send("PUT /upload?sid=" + page.sid + "&id=" + std::to_string(page.id("upFile")) +
       " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + page.cookie + "\r\nX-File-Name: " + fileName +
       "\r\nContent-Length: " + std::to_string(length) + "\r\nExpect: 100-continue\r\n\r\n");
}

RawUpload::Reply RawUpload::read() {
  bhttp::response_parser<bhttp::string_body> parser;
  bhttp::read(socket_, buffer_, parser);
  return parser.release();
}

void RawUpload::send(std::string_view bytes) {
  net::write(socket_, net::buffer(bytes.data(), bytes.size()));
}

bool RawUpload::closedByServer() {
  char bytes[4096];
  boost::system::error_code ec;
  while (!ec) socket_.read_some(net::buffer(bytes), ec);
  return ec == net::error::eof || ec == net::error::connection_reset;
}

}  // namespace testing_support
