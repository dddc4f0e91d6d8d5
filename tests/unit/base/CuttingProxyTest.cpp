// The tests' cutting proxy: byte-exact both ways, a cut at exactly the planned byte, a stall of
// the planned time, the bytes counted, and a stop that does not wait for its connections.
#include "CuttingProxy.h"
#include "Loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::CuttingProxy;
using testing_support::loopback;
using Clock = std::chrono::steady_clock;

// Waits at most five seconds for `fd` to be readable.
bool readable(int fd) {
  // poll() also returns 1 for a hang-up or an error, so true promises only that recv() will not
  // block. It may still report the end of the stream or a reset.
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 5000) == 1;
}

// A loopback server that echoes each connection's bytes back and notes how many it received,
// one connection at a time.
class EchoServer {
 public:
  EchoServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname() then reads back.
    const sockaddr_in address = loopback(0);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    // The thread starts last because serve() uses the listener at once.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~EchoServer() {
    // The thread still polls the listener, so it must be joined before that descriptor is closed.
    thread_.request_stop();
    thread_.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }
  std::vector<std::uint64_t> received() {
    // The caller gets a copy made under the lock, as the server thread may be appending meanwhile.
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd ready{listener_, POLLIN, 0};
      // The short timeout lets the loop look at the stop token about every 20 ms. A blocking
      // accept would hold up the destructor.
      if (::poll(&ready, 1, 20) != 1) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::uint64_t total = 0;
      bool echoing = true;  // until the other end takes no more: what it sent is still read
      char buffer[16384];
      while (!stop.stop_requested()) {
        pollfd data{fd, POLLIN, 0};
        if (::poll(&data, 1, 20) != 1) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // An end of stream and a reset are treated alike: the connection is over, and what it
        // brought is still recorded.
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
        // A failed or partial send ends the echoing but not the reading, so the total still covers
        // every byte that arrives after the client's side has gone. MSG_NOSIGNAL turns a broken
        // pipe into an error return instead of a signal that would end the process.
        echoing = echoing && ::send(fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
      }
      ::close(fd);
      // A count appears only once its connection is over, so tests must wait for it. As
      // connections are served one by one, the counts stand in the order they were accepted.
      std::lock_guard lock(mutex_);
      received_.push_back(total);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::uint64_t> received_;
  std::jthread thread_;
};

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Sends all of `bytes` on its own thread (as far as the connection lets it), while the test
// reads.
std::jthread sendAll(int fd, std::string bytes) {
  // The thread owns its copy of the bytes but only borrows the descriptor, so callers let the
  // returned jthread join at the end of a block before they close fd.
  return std::jthread([fd, bytes = std::move(bytes)] {
    std::size_t sent = 0;
    // One send() may take only part of the bytes. A cut connection makes it fail, which is
    // expected here and just ends the thread. After the last byte only the writing side is shut,
    // so the echo can still come back.
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
  });
}

// Reads until the end of the stream, a reset, or five seconds without a byte.
std::string readToEnd(int fd) {
  std::string bytes;
  char buffer[16384];
  while (readable(fd)) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string randomBytes(std::size_t size) {
  // The fixed seed gives the same bytes on each run, so a shorter call yields the start of a
  // longer one.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(CuttingProxy, ForwardsEveryByteBothWaysAndCountsThem) {
  EchoServer echo;
  CuttingProxy proxy(echo.port());
  const std::string sent = randomBytes(std::size_t{3} << 20);
  const int fd = connectTo(proxy.port());
  std::string echoed;
  {
    // Sending and reading must overlap: if one thread sent all 3 MiB first, the echo could fill
    // the socket buffers on its way back and block both ends.
    auto sender = sendAll(fd, sent);
    echoed = readToEnd(fd);
  }
  ::close(fd);
  EXPECT_TRUE(echoed == sent) << "echoed " << echoed.size() << " of " << sent.size();
  // The counters are compared only after the proxy reports the connection as ended.
  ASSERT_TRUE(proxy.waitForEnded(1, 5s));
  EXPECT_EQ(proxy.bytesToTarget(), sent.size());
  EXPECT_EQ(proxy.bytesToClient(), sent.size());
  EXPECT_EQ(proxy.connections(), 1U);
}

TEST(CuttingProxy, CutsEachConnectionAtExactlyItsPlannedByte) {
  const std::uint64_t cuts[] = {0, 1, 1000, 65536 + 7, 1000000};
  std::vector<CuttingProxy::Plan> plans;
  for (const auto cut : cuts) plans.push_back({cut, std::nullopt, {}});
  EchoServer echo;
  CuttingProxy proxy(echo.port(), plans);
  const std::string sent = randomBytes(std::size_t{2} << 20);
  for (std::size_t i = 0; i < std::size(cuts); ++i) {
    const int fd = connectTo(proxy.port());
    std::string echoed;
    {
      auto sender = sendAll(fd, sent);
      echoed = readToEnd(fd);
    }
    ::close(fd);
    // Only the bytes towards the target are exact. The cut may overtake echoed bytes on their way
    // back, so the client may see fewer.
    EXPECT_LE(echoed.size(), cuts[i]);
    EXPECT_TRUE(echoed == sent.substr(0, echoed.size())) << "what came back is the start";
    ASSERT_TRUE(proxy.waitForEnded(i + 1, 5s));
  }
  // The echo server records a count on its own thread, perhaps after the proxy has reported the
  // end. This waits up to 250 times 20 ms, or five seconds.
  for (int tries = 0; echo.received().size() < std::size(cuts) && tries < 250; ++tries) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(echo.received(), std::vector<std::uint64_t>(std::begin(cuts), std::end(cuts)));
  std::uint64_t total = 0;
  for (const auto cut : cuts) total += cut;
  EXPECT_EQ(proxy.bytesToTarget(), total);

  const int fd = connectTo(proxy.port());  // after the schedule: forwarded whole
  {
    auto sender = sendAll(fd, "whole");
    EXPECT_EQ(readToEnd(fd), "whole");
  }
  ::close(fd);
}

// A mark counts the bytes of all connections: the one that carries the marked byte is cut there.
TEST(CuttingProxy, AMarkCutsWhicheverConnectionCarriesItsByte) {
  EchoServer echo;
  const auto proxy = CuttingProxy::marking(echo.port(), {{1500, true, {}}});
  const std::string sent = randomBytes(2000);
  std::vector<std::string> echoed;
  // The first connection brings the total to 1000, so byte 1500 is the 500th of the second, which
  // is cut there. The third starts past the mark.
  for (const std::size_t size : {1000, 2000, 2000}) {
    const int fd = connectTo(proxy->port());
    {
      auto sender = sendAll(fd, sent.substr(0, size));
      echoed.push_back(readToEnd(fd));
    }
    ::close(fd);
    ASSERT_TRUE(proxy->waitForEnded(echoed.size(), 5s));
  }
  EXPECT_EQ(echoed[0].size(), 1000U);
  EXPECT_LE(echoed[1].size(), 500U);
  EXPECT_TRUE(echoed[2] == sent) << "past the mark, connections go whole";
  for (int tries = 0; echo.received().size() < 3 && tries < 250; ++tries) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(echo.received(), (std::vector<std::uint64_t>{1000, 500, 2000}));
  EXPECT_EQ(proxy->marksReached(), 1U);
}

TEST(CuttingProxy, StallsForThePlannedTimeAfterThePlannedByte) {
  EchoServer echo;
  CuttingProxy proxy(echo.port(), {{std::nullopt, 100, 400ms}});
  const int fd = connectTo(proxy.port());
  const std::string sent = randomBytes(300);
  // Taken before the send, and so before the stall can begin, which makes 400 ms a sound lower
  // bound for the whole exchange.
  const auto start = Clock::now();
  ASSERT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), 300);
  std::string echoed;
  char buffer[300];
  // The largest time point stands for "not seen yet", so only the first arrival at 100 bytes is
  // noted.
  auto firstHundred = Clock::time_point::max();
  while (echoed.size() < sent.size() && readable(fd)) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer - echoed.size(), 0);
    if (got <= 0) break;
    echoed.append(buffer, static_cast<std::size_t>(got));
    if (echoed.size() >= 100 && firstHundred == Clock::time_point::max()) {
      firstHundred = Clock::now();
    }
  }
  const auto done = Clock::now();
  ::close(fd);
  EXPECT_TRUE(echoed == sent);
  EXPECT_LT(firstHundred - start, 300ms) << "the bytes before the stall and the answer pass";
  EXPECT_GE(done - start, 400ms) << "the rest waits out the stall";
  EXPECT_LT(done - start, 3s);
}

TEST(CuttingProxy, StopsAtOnceWithConnectionsStillOpen) {
  EchoServer echo;
  const auto start = Clock::now();
  {
    // Plans go to connections in order: the first stalls for an hour before its first byte, the
    // second has nothing planned and stays idle. The proxy's destructor runs at the end of this
    // block, inside the measured time.
    CuttingProxy proxy(echo.port(), {{std::nullopt, 0, std::chrono::hours(1)}, {}});
    const int stalled = connectTo(proxy.port());
    const int idle = connectTo(proxy.port());
    ASSERT_EQ(::send(stalled, "x", 1, MSG_NOSIGNAL), 1);
    // connect() can succeed while the connection still waits in the listen queue, so the test
    // waits until the proxy has counted both.
    for (int tries = 0; proxy.connections() < 2 && tries < 250; ++tries) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(proxy.connections(), 2U);
    ::close(stalled);
    ::close(idle);
  }
  EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
