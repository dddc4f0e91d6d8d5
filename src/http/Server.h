// The HTTP server: accepts connections on one address or every interface and serves them
// through a Router.
#pragma once

#include "Router.h"
#include "TrustedProxies.h"

#include "base/AvailableCores.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace http {

struct ServerOptions {
  std::optional<boost::asio::ip::address> listenAddress;  // none: every interface
  std::uint16_t port = 80;                                // 0 picks a free port (tests)
  std::string serverName;  // announced in every answer's Server header
  unsigned threads = base::availableCores();
  std::size_t headerLimit = std::size_t{16} * 1024;  // larger headers are answered 431
  std::chrono::seconds headerTimeout{10};            // the whole header must arrive within this
  std::chrono::seconds idleTimeout{120};             // keep-alive wait for the next request
  std::chrono::seconds bodyStallTimeout{30};         // longest pause inside a body
  std::uint64_t minBodyRate = 1024;  // bytes/s averaged over a body, after 10 s grace
  // Connections one client address may hold open at a time; a further one is answered 503
  // and closed. 0 sets no limit. A trusted proxy's connections are not counted as its own:
  // each of its requests takes a place of the client it comes for while it runs, and one
  // beyond the limit is answered 503.
  std::size_t connectionsPerAddress = 256;
  TrustedProxies trustedProxies;  // whose X-Forwarded-For and X-Forwarded-Proto are believed
};

// Raised by Server::start when the port cannot be bound; what() names the address and port.
struct BindError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Server {
 public:
  Server(ServerOptions options, Router router);
  ~Server();  // stops and joins
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts the I/O threads; returns once listening. Throws BindError.
  //
  // Also sets the process up as the server needs it: SIGPIPE is ignored, since sendfile(2) to
  // a socket its client has closed raises it and has no flag to refuse it (a closed socket is
  // then an error of the call, which closes the connection); and the soft limit of open
  // descriptors is raised to the hard one, each connection costing one.
  void start();
  // The bound port (useful with port 0).
  std::uint16_t port() const;
  // Stops accepting, closes connections and joins the threads. Idempotent.
  void stop();
  // Stops gently: stops accepting and closes the connections that wait for a request; lets
  // those busy with a request (receiving, handling, answering) finish and close, for up to
  // `grace`; then stops. Returns how many were still busy then and were cut off. Blocks, so
  // not for an I/O thread; a stop() meanwhile ends the wait.
  std::size_t drain(std::chrono::milliseconds grace);
  // Blocks until stop() has been called (from another thread or a signal handler).
  void wait();

  boost::asio::io_context& context();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
