// Reads request bodies from a connection's stream and judges their pace: a body must keep
// coming, and once its grace is over, on average no slower than ServerOptions::minBodyRate.
#pragma once

#include "http/Message.h"
#include "http/Server.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

namespace http {

// The parser of a request's head, from which each route's body parser is made.
using HeaderParser = bhttp::request_parser<bhttp::empty_body>;
// Not boost::none: Beast 1.74 compares a Content-Length with an empty limit as exceeding it.
inline constexpr std::uint64_t kNoBodyLimit = std::numeric_limits<std::uint64_t>::max();

// Puts what `buffer` holds into `parser` until `done(parser)`, as Beast's reads do before they
// read more. True when the parser waits for more bytes than the buffer holds; false when done,
// or failed as `ec` says.
template <class Parser, class Done>
bool parseBuffered(Parser& parser, beast::flat_buffer& buffer, Done done, beast::error_code& ec) {
  ec = {};
  while (!done(parser) && buffer.size() > 0) {
    const std::size_t used = parser.put(buffer.data(), ec);
    buffer.consume(used);
    if (ec == bhttp::error::need_more) {
      ec = {};
      return true;
    }
    if (ec) return false;
    if (used == 0) break;
  }
  return !done(parser);
}

class BodyReader {
 public:
  BodyReader(beast::tcp_stream& stream, beast::flat_buffer& buffer, const ServerOptions& options)
      : stream_(stream), buffer_(buffer), options_(options) {}

  // Starts judging a new body, then calls `handler(ec)`: at once, or once "100 Continue" has
  // gone out when the client waits for that before sending a body still unread.
  template <class Handler>
  void begin(const RequestHeader& request, bool bodyUnread, Handler handler);
  // Reads the rest of the body through `parser`; `handler(ec)` is called once it is done, at
  // once when the buffer holds the rest already.
  template <class Parser, class Handler>
  void read(Parser& parser, Handler handler);
  // Counts bytes of the body that came by other means than read().
  void count(std::uint64_t bytes) { bytes_ += bytes; }
  // When a wait for more of the body gives up.
  std::chrono::steady_clock::time_point deadline() const;

 private:
  beast::tcp_stream& stream_;
  beast::flat_buffer& buffer_;
  const ServerOptions& options_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t bytes_ = 0;  // of the body, so far
};

template <class Handler>
void BodyReader::begin(const RequestHeader& request, bool bodyUnread, Handler handler) {
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  start_ = std::chrono::steady_clock::now();
  bytes_ = 0;
  if (!bodyUnread || !beast::iequals(request[bhttp::field::expect], "100-continue")) {
    return handler(beast::error_code{});
  }
  stream_.expires_after(options_.bodyStallTimeout);
  boost::asio::async_write(
      stream_, boost::asio::buffer(kContinue.data(), kContinue.size()),
      [handler = std::move(handler)](beast::error_code ec, std::size_t) mutable { handler(ec); });
}

template <class Parser, class Handler>
void BodyReader::read(Parser& parser, Handler handler) {
  beast::error_code ec;
  const std::size_t before = buffer_.size();
  const bool waits = parseBuffered(
      parser, buffer_, [](const Parser& p) { return p.is_done(); }, ec);
  bytes_ += before - buffer_.size();
  if (!waits) return handler(ec);
  stream_.expires_at(deadline());
  bhttp::async_read_some(stream_, buffer_, parser,
                         [this, &parser, handler = std::move(handler)](beast::error_code ec,
                                                                       std::size_t bytes) mutable {
                           if (ec) return handler(ec);
                           bytes_ += bytes;
                           read(parser, std::move(handler));
                         });
}

}  // namespace http
