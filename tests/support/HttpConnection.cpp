/*
 * Keeps one TCP connection for a test and runs HTTP over it synchronously. Requests go straight to
 * the socket, while replies are parsed through read_some(), which polls in awaitBytes() first, so
 * the timeout covers reads but not writes. Bytes read past one reply stay in buffer_ for the next
 * read().
 */
#include "HttpConnection.h"

#include <boost/asio/write.hpp>

#include <poll.h>

#include <cerrno>
#include <limits>

namespace testing_support {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;

HttpConnection::HttpConnection(std::uint16_t port, std::chrono::seconds readTimeout,
                               const std::string& address)
    : readTimeout_(readTimeout) {
  socket_.connect({net::ip::make_address(address), port});
}

void HttpConnection::sendRaw(std::string_view bytes) {
  net::write(socket_, net::buffer(bytes.data(), bytes.size()));
}

void HttpConnection::send(Request request) {
  if (!request.chunked() && !request.has_content_length()) request.prepare_payload();
  bhttp::write(socket_, request);
}

HttpConnection::Reply HttpConnection::read(bool toHead) {
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // A reply to HEAD may announce a Content-Length without sending a body; unless told to skip it,
  // the parser would wait for those bytes until the timeout.
  parser.skip(toHead);
  bhttp::read(*this, buffer_, parser);
  return parser.release();
}

HttpConnection::Reply HttpConnection::ask(Request request) {
  const bool head = request.method() == bhttp::verb::head;
  send(std::move(request));
  return read(head);
}

// Reads from the socket past buffer_ and consumes a byte if one comes, so call it only once the
// expected replies have been read.
bool HttpConnection::closedByServer() {
  char byte;
  boost::system::error_code ec;
  read_some(net::buffer(&byte, 1), ec);
  return ec == net::error::eof || ec == net::error::connection_reset;
}

bool HttpConnection::awaitBytes(boost::system::error_code& ec) {
  if (!socket_.is_open()) return true;  // the read itself reports it
  // poll() takes -1 as no limit; 5 seconds become 5000.
  const int waitMs = readTimeout_.count() == 0
                         ? -1
                         : static_cast<int>(std::chrono::milliseconds(readTimeout_).count());
  pollfd ready{socket_.native_handle(), POLLIN, 0};
  int polled = 0;
  do {
    polled = ::poll(&ready, 1, waitMs);
  } while (polled < 0 && errno == EINTR);
  if (polled > 0) return true;
  ec = polled == 0 ? boost::system::error_code(net::error::timed_out)
                   : boost::system::error_code(errno, boost::system::system_category());
  return false;
}

HttpConnection::Request makeRequest(bhttp::verb method, std::string target, std::string body) {
  HttpConnection::Request request{method, target, 11};
  request.set(bhttp::field::host, "127.0.0.1");
  request.body() = std::move(body);
  return request;
}

}  // namespace testing_support
