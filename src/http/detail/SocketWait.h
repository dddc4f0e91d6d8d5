// Waits for a connection's socket to be ready, for transfers that move bytes with system calls
// of their own (splice(2), sendfile(2)) beside Beast's reads and writes, and gives up at a
// deadline: a client that stops sending or reading is dropped.
#pragma once

#include "http/Message.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace http {

class SocketWait {
 public:
  using Socket = boost::asio::ip::tcp::socket;

  explicit SocketWait(Socket& socket) : socket_(socket), timer_(socket.get_executor()) {}

  // Calls `handler(ec)` once the socket is ready for `what`; at the deadline the wait is
  // cancelled and `ec` says so. One wait at a time. The timer's own wait holds a copy of
  // `handler`, so that what the handler keeps alive lives until both waits have ended.
  template <class Handler>
  void await(Socket::wait_type what, std::chrono::steady_clock::time_point deadline,
             Handler handler) {
    timer_.expires_at(deadline);
    timer_.async_wait([&socket = socket_, keepAlive = handler](beast::error_code ec) {
      if (!ec) socket.cancel();
    });
    socket_.async_wait(what, [this, handler = std::move(handler)](beast::error_code ec) mutable {
      timer_.cancel();
      handler(ec);
    });
  }

 private:
  Socket& socket_;
  boost::asio::steady_timer timer_;
};

}  // namespace http
