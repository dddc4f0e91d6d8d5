/*
 * Sends HTTP/1.1 requests over one socket and turns each answer into a Reply. Ordinary requests
 * are built by Beast with the whole body in memory, while files get a header written by hand and
 * are streamed from disk in pieces. Both routes end in readReply, which keeps one read buffer
 * across answers, so an answer must be read in full before the next request starts. A connection
 * has to be made first; its host and port are remembered for reconnecting.
 */
#include "Client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace load {
namespace {

constexpr std::size_t kPutPiece = 1 << 20;

// Keeps only the part before the first semicolon, so "a=1; Path=/" and "b=2; HttpOnly" become
// "a=1; b=2", which can be sent back as a Cookie header. A value without a semicolon is taken
// whole, as find then returns npos.
std::string cookiesSet(const bhttp::response<bhttp::string_body>& response) {
  std::string cookies;
  auto [first, last] = response.equal_range(bhttp::field::set_cookie);
  for (auto it = first; it != last; ++it) {
    std::string value(it->value());
    if (!cookies.empty()) cookies += "; ";
    cookies += value.substr(0, value.find(';'));
  }
  return cookies;
}

}  // namespace

net::awaitable<void> Client::connect(const std::string& host, std::uint16_t port) {
  host_ = host;
  port_ = port;
  tcp::resolver resolver(socket_.get_executor());
  auto endpoints = co_await resolver.async_resolve(host, std::to_string(port), net::use_awaitable);
  co_await net::async_connect(socket_, endpoints, net::use_awaitable);
  // Without this a small write could be held back until earlier data is acknowledged, and that
  // delay would show in the measured times.
  socket_.set_option(tcp::no_delay(true));
}

net::awaitable<void> Client::reconnect() {
  boost::system::error_code ignored;
  socket_.close(ignored);
  // Bytes left from the old connection would otherwise be parsed as the start of the next answer.
  buffer_.clear();
  co_await connect(host_, port_);
}

net::awaitable<Reply> Client::request(bhttp::verb method, const std::string& target,
                                      std::string body, const std::string& cookie,
                                      const Fields& extra) {
  bhttp::request<bhttp::string_body> request{method, target, 11};
  request.set(bhttp::field::host, "127.0.0.1");
  if (!cookie.empty()) request.set(bhttp::field::cookie, cookie);
  if (!forwardedFor_.empty()) request.set("X-Forwarded-For", forwardedFor_);
  // set replaces a field of the same name, so an extra field overrides the cookie or host above,
  // but not the Content-Type a POST gets below.
  for (const auto& [name, value] : extra) request.set(name, value);
  if (method == bhttp::verb::post) request.set(bhttp::field::content_type, "application/json");
  request.body() = std::move(body);
  request.prepare_payload();
  co_await bhttp::async_write(socket_, request, net::use_awaitable);
  co_return co_await readReply(method == bhttp::verb::head);
}

net::awaitable<Reply> Client::putFile(const std::string& target, const std::string& path,
                                      const std::string& cookie, const std::string& fileName) {
  Fields extra;
  if (!cookie.empty()) extra.emplace_back("Cookie", cookie);
  if (!fileName.empty()) extra.emplace_back("X-File-Name", fileName);
  co_return co_await sendFile("PUT", target, path, 0, extra);
}

net::awaitable<Reply> Client::sendFile(const std::string& method, const std::string& target,
                                       const std::string& path, std::uint64_t offset,
                                       const Fields& extra) {
  // Closed by hand on both ways out, since nothing owns the descriptor.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct stat info {};
  ::fstat(fd, &info);
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  // An offset past the end would make the unsigned subtraction below wrap. With 1000 bytes, offset
  // 400 announces 600, and offset 1500 becomes 1000 and announces 0.
  offset = std::min(offset, size);
  std::string header = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                       std::to_string(size - offset) + "\r\n";
  for (const auto& [name, value] : extra) header += name + ": " + value + "\r\n";
  header += "\r\n";
  std::vector<char> piece(kPutPiece);
  try {
    co_await net::async_write(socket_, net::buffer(header), net::use_awaitable);
    // pread takes its position from offset, which therefore also counts the progress; it returns 0
    // at the end of the file.
    for (ssize_t n;
         (n = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(offset))) > 0;) {
      co_await net::async_write(socket_, net::buffer(piece.data(), static_cast<std::size_t>(n)),
                                net::use_awaitable);
      offset += static_cast<std::uint64_t>(n);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  co_return co_await readReply();
}

net::awaitable<Reply> Client::readReply(bool head) {
  bhttp::response_parser<bhttp::string_body> parser;
  // Replaces Beast's smaller default limit; a body above 64 MiB makes the read throw.
  parser.body_limit(64 * 1024 * 1024);
  parser.skip(head);  // an answer to HEAD has no body, whatever its Content-Length says
  co_await bhttp::async_read(socket_, buffer_, parser, net::use_awaitable);
  auto response = parser.release();
  // Has to come before the header fields are moved into the Reply.
  std::string cookies = cookiesSet(response);
  co_return Reply{response.result_int(), std::move(response.body()), std::move(cookies),
                  std::move(response.base())};
}

}  // namespace load
