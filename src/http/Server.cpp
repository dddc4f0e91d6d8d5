#include "Server.h"

#include "base/Log.h"
#include "base/Mutex.h"

#include "AddressLimit.h"
#include "base/FileDescriptor.h"
#include "http/detail/Connection.h"
#include "http/detail/DescriptorReserve.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>

#include <sys/resource.h>
#include <sys/socket.h>

namespace http {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Accepting fails on transient shortages (no free descriptors); try again after a pause.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// Descriptors held back to turn connections away with once the process has no others.
constexpr std::size_t kReservedDescriptors = 2;
// How often a draining server looks whether its busy connections have closed.
constexpr auto kDrainLook = std::chrono::milliseconds(20);

std::string serviceUnavailable(std::string_view text) {
  return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Content-Length: " +
         std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + std::string(text);
}

const std::string kBusy = serviceUnavailable("The server is busy. Please try again shortly.\n");
const std::string kTooManyConnections =
    serviceUnavailable("Too many connections from your address.\n");

bool isOutOfDescriptors(const boost::system::error_code& ec) {
  return ec == net::error::no_descriptors ||
         ec == boost::system::errc::too_many_files_open_in_system;
}

// Tells a client that is turned away why, as far as its socket takes it at once, and closes
// the socket. What the client sent is read first where it has arrived: closing a socket with
// unread input resets the connection, and the client would never see the answer.
void turnAway(base::FileDescriptor socket, std::string_view answer) {
  char input[4096];
  for (int reads = 0; reads < 4 && ::recv(socket.get(), input, sizeof input, MSG_DONTWAIT) > 0;
       ++reads) {
  }
  // MSG_NOSIGNAL: a client that has gone already is no signal for the process.
  ::send(socket.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Process-wide settings the server relies on (see Server::start).
void prepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  rlimit descriptors{};
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
      descriptors.rlim_cur < descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
      base::log(base::LogLevel::warn, "descriptor_limit",
                {{"message", "cannot raise the limit of open descriptors"},
                 {"reason", std::strerror(errno)}});
    }
  }
}

bool isAddressProblem(const boost::system::error_code& ec) {
  return ec == net::error::address_in_use || ec == net::error::access_denied;
}

void listenOn(tcp::acceptor& acceptor, const tcp::endpoint& endpoint,
              boost::system::error_code& ec) {
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return;
  if (endpoint.protocol() == tcp::v6()) acceptor.set_option(net::ip::v6_only(false), ec);
  acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
  }
}

// One event loop and the thread that runs it. Connections are spread over the loops, so each
// socket's readiness is seen and handled by one thread, with no hand-over between threads.
struct EventLoop {
  // Opens the loop's reactor (its epoll, eventfd and timerfd descriptors) now. Made by the
  // loop's first socket or timer, it would fail when that comes once descriptors have run out.
  EventLoop() { net::steady_timer opensTheReactor(context); }

  net::io_context context{1};
  // run() returns on stop() only, even while nothing is pending.
  net::executor_work_guard<net::io_context::executor_type> work{context.get_executor()};
};

std::vector<std::unique_ptr<EventLoop>> makeLoops(unsigned count) {
  std::vector<std::unique_ptr<EventLoop>> loops;
  for (unsigned i = 0; i < std::max(1u, count); ++i) loops.push_back(std::make_unique<EventLoop>());
  return loops;
}

}  // namespace

struct Server::Impl {
  Impl(ServerOptions o, Router r)
      : options(std::move(o)),
        router(std::move(r)),
        loops(makeLoops(options.threads)),
        perAddress(options.connectionsPerAddress) {}

  void bind();
  void accept();
  void acceptLater();
  void onAccept(boost::system::error_code ec, tcp::socket socket);
  void onAcceptFailed(const boost::system::error_code& ec);
  void serve(tcp::socket socket);
  void runThread(net::io_context& loop);
  bool onLoopThread() const;
  bool keep(const std::shared_ptr<Connection>& connection) EXCLUDES(mutex);
  std::vector<std::shared_ptr<Connection>> beginDraining() EXCLUDES(mutex);
  void joinAndClose() EXCLUDES(joinMutex, mutex);

  ServerOptions options;
  Router router;
  std::vector<std::unique_ptr<EventLoop>> loops;
  net::io_context& context = loops.front()->context;  // the acceptor's, signals', timers'
  tcp::acceptor acceptor{context};
  net::steady_timer retry{context};
  // Only accept handlers touch these, and they run one at a time.
  std::size_t nextLoop = 0;
  AddressLimit perAddress;
  std::optional<DescriptorReserve> reserve;  // held from start()
  bool outOfDescriptors = false;             // said so in the log; until the next accept
  std::vector<std::thread> threads;
  std::uint16_t port = 0;

  base::Mutex joinMutex;
  bool joined GUARDED_BY(joinMutex) = false;
  std::size_t cutOff GUARDED_BY(joinMutex) = 0;  // busy connections that joinAndClose abandoned

  base::Mutex mutex;
  base::CondVar stopRequested;
  bool started GUARDED_BY(mutex) = false;
  bool stopping GUARDED_BY(mutex) = false;
  bool draining GUARDED_BY(mutex) = false;
  std::vector<std::weak_ptr<Connection>> connections GUARDED_BY(mutex);
  std::size_t pruneAt GUARDED_BY(mutex) = 64;
};

// Listens on the address asked for, or on every interface: IPv6 dual-stack where the host has
// it, else IPv4.
void Server::Impl::bind() {
  boost::system::error_code ec;
  if (options.listenAddress) {
    listenOn(acceptor, {*options.listenAddress, options.port}, ec);
  } else {
    listenOn(acceptor, {tcp::v6(), options.port}, ec);
    if (ec && !isAddressProblem(ec)) listenOn(acceptor, {tcp::v4(), options.port}, ec);
  }
  if (ec) {
    const std::string where = options.listenAddress ? options.listenAddress->to_string() + " " : "";
    throw BindError("cannot listen on " + where + "port " + std::to_string(options.port) + ": " +
                    ec.message() + " (set another with --listen or NETDISK_LISTEN, --port or " +
                    "NETDISK_PORT)");
  }
  port = acceptor.local_endpoint().port();
}

// Whatever happens, the server keeps accepting: at once, or after a pause when that fails.
void Server::Impl::accept() {
  if (!acceptor.is_open()) return;  // draining
  try {
    // A loop runs on one thread, so its executor alone keeps a connection's handlers apart;
    // a strand would only cost a lock and an allocation per completion.
    net::io_context& loop = loops[nextLoop++ % loops.size()]->context;
    acceptor.async_accept(loop, [this](boost::system::error_code ec, tcp::socket socket) {
      onAccept(ec, std::move(socket));
    });
  } catch (const std::exception& e) {
    base::log(base::LogLevel::error, "accept_failed",
              {{"message", "waiting for connections failed"}, {"reason", e.what()}});
    acceptLater();
  }
}

void Server::Impl::acceptLater() {
  retry.expires_after(kAcceptRetry);
  retry.async_wait([this](boost::system::error_code waitError) {
    if (!waitError) accept();
  });
}

void Server::Impl::onAccept(boost::system::error_code ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted) return;
  if (ec) return onAcceptFailed(ec);
  outOfDescriptors = false;
  try {
    serve(std::move(socket));
  } catch (const std::exception& e) {
    base::log(base::LogLevel::error, "accept_failed",
              {{"message", "setting up a connection failed"}, {"reason", e.what()}});
  } catch (...) {
    base::log(base::LogLevel::error, "accept_failed",
              {{"message", "setting up a connection failed"}});
  }
  accept();
}

// Out of descriptors, a held one makes room to take the waiting connection and turn it away,
// so that the listen queue moves on and its clients learn at once. When none was waiting
// (accept(2) reports the shortage before it looks), none is left to give, or accepting
// failed otherwise, the server tries again after a pause.
void Server::Impl::onAcceptFailed(const boost::system::error_code& ec) {
  if (!isOutOfDescriptors(ec)) {
    base::log(base::LogLevel::error, "accept_failed",
              {{"message", "accepting a connection failed"}, {"reason", ec.message()}});
    return acceptLater();
  }
  if (!outOfDescriptors) {
    base::log(base::LogLevel::error, "out_of_descriptors",
              {{"message", "new connections are turned away until some close"},
               {"reason", ec.message()}});
    outOfDescriptors = true;
  }
  if (!reserve || !reserve->release()) return acceptLater();
  base::FileDescriptor waiting{::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC)};
  const bool tookOne = waiting.isOpen();
  if (tookOne) turnAway(std::move(waiting), kBusy);
  reserve->refill();
  if (!tookOne) return acceptLater();
  accept();
}

void Server::Impl::serve(tcp::socket socket) {
  boost::system::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return;  // the client has gone already
  // A trusted proxy's connection is counted for the client of each request instead.
  std::optional<AddressLimit::Slot> slot = options.trustedProxies.trusts(peer.address())
                                               ? AddressLimit::Slot{}
                                               : perAddress.take(peer.address());
  if (!slot) return turnAway(base::FileDescriptor{socket.release()}, kTooManyConnections);
  socket.set_option(tcp::no_delay(true), ec);
  auto connection = std::make_shared<Connection>(std::move(socket), peer.address(), options, router,
                                                 perAddress, std::move(*slot));
  if (keep(connection)) connection->start();
}

bool Server::Impl::onLoopThread() const {
  return std::any_of(loops.begin(), loops.end(), [](const auto& loop) {
    return loop->context.get_executor().running_in_this_thread();
  });
}

void Server::Impl::runThread(net::io_context& loop) {
  while (true) {
    try {
      loop.run();
      return;
    } catch (const std::exception& e) {
      base::log(base::LogLevel::error, "handler_failed",
                {{"message", "an I/O handler failed"}, {"reason", e.what()}});
    }
  }
}

// Remembers the connection so that stop() can close it; forgets the closed ones now and then.
// False, and the connection is not to start, once the server drains: one accepted before the
// acceptor closed gets no answer.
bool Server::Impl::keep(const std::shared_ptr<Connection>& connection) {
  const base::MutexLock lock{mutex};
  if (draining) return false;
  if (connections.size() >= pruneAt) {
    std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
    pruneAt = std::max<std::size_t>(64, connections.size() * 2);
  }
  connections.push_back(connection);
  return true;
}

// Tells every open connection to drain and closes the acceptor (on its own thread, where it
// accepts); returns the connections.
std::vector<std::shared_ptr<Connection>> Server::Impl::beginDraining() {
  std::vector<std::shared_ptr<Connection>> open;
  {
    const base::MutexLock lock{mutex};
    draining = true;
    for (const auto& weak : connections) {
      if (auto connection = weak.lock()) open.push_back(std::move(connection));
    }
  }
  for (const auto& connection : open) connection->drain();
  net::post(context, [this] {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
  });
  return open;
}

// Held for the whole shutdown, so that a second caller returns only once it is complete.
void Server::Impl::joinAndClose() {
  const base::MutexLock joining{joinMutex};
  if (joined) return;
  joined = true;
  for (auto& thread : threads) thread.join();
  std::vector<std::weak_ptr<Connection>> open;
  {
    const base::MutexLock lock{mutex};
    open.swap(connections);
  }
  boost::system::error_code ignored;
  acceptor.close(ignored);
  for (const auto& weak : open) {
    const auto connection = weak.lock();
    if (!connection) continue;
    if (connection->phase() == Connection::Phase::busy) {
      ++cutOff;
      connection->logCutOff();
    }
    connection->abandon();
  }
}

Server::Server(ServerOptions options, Router router)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(router))) {}

Server::~Server() {
  stop();
}

void Server::start() {
  {
    const base::MutexLock lock{impl_->mutex};
    if (impl_->started) throw std::logic_error("Server::start called twice");
    impl_->started = true;
  }
  prepareProcess();
  impl_->bind();
  impl_->reserve.emplace(kReservedDescriptors);
  impl_->accept();
  for (auto& loop : impl_->loops) {
    impl_->threads.emplace_back([this, &loop = loop->context] { impl_->runThread(loop); });
  }
}

std::uint16_t Server::port() const {
  return impl_->port;
}

void Server::stop() {
  {
    const base::MutexLock lock{impl_->mutex};
    if (!impl_->stopping) {
      impl_->stopping = true;
      for (auto& loop : impl_->loops) loop->context.stop();
      impl_->stopRequested.notifyAll();
    }
  }
  // An I/O thread cannot join itself; wait() or the destructor finishes the job then.
  if (!impl_->onLoopThread()) impl_->joinAndClose();
}

std::size_t Server::drain(std::chrono::milliseconds grace) {
  if (impl_->onLoopThread()) throw std::logic_error("Server::drain called on an I/O thread");
  const auto deadline = std::chrono::steady_clock::now() + grace;
  const std::vector<std::shared_ptr<Connection>> open = impl_->beginDraining();
  const auto allClosed = [&open] {
    return std::all_of(open.begin(), open.end(), [](const auto& connection) {
      return connection->phase() == Connection::Phase::closed;
    });
  };
  {
    // Connections tell no one when they close, so they are looked at now and then.
    const base::MutexLock lock{impl_->mutex};
    while (!impl_->stopping && !allClosed() && std::chrono::steady_clock::now() < deadline) {
      impl_->stopRequested.waitUntil(
          impl_->mutex, std::min(deadline, std::chrono::steady_clock::now() + kDrainLook));
    }
  }
  stop();
  const base::MutexLock joined{impl_->joinMutex};
  return impl_->cutOff;
}

void Server::wait() {
  {
    const base::MutexLock lock{impl_->mutex};
    while (!impl_->stopping) impl_->stopRequested.wait(impl_->mutex);
  }
  impl_->joinAndClose();
}

boost::asio::io_context& Server::context() {
  return impl_->context;
}

}  // namespace http
