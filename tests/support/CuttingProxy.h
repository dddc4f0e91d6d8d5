// A TCP proxy on a free loopback port, for tests of connections that break: it forwards every
// connection to a port on 127.0.0.1, and can cut one off, or hold it up for a while, once a
// given number of the client's bytes has reached the target. It counts the bytes it forwards.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace testing_support {
namespace detail {
class ProxyMarks;
}

class CuttingProxy {
 public:
  // What befalls one connection, counted in the client's bytes that have reached the target.
  struct Plan {
    // After that many bytes, both ends are closed: the target reads exactly that many, then the
    // end of the stream; the client's end is closed without reading what it still sends.
    std::optional<std::uint64_t> cutAfter;
    // After that many bytes, none more of the client's move for `stallFor` (the target's answers
    // still reach the client); then all goes on.
    std::optional<std::uint64_t> stallAfter;
    std::chrono::milliseconds stallFor{0};
  };

  // What befalls whichever connection carries the client's bytes past a count taken over all
  // connections together, for clients that open connections of their own choosing (a browser):
  // that connection is cut, or stalled for `stallFor`, right after the byte numbered `at`.
  struct Mark {
    std::uint64_t at = 0;
    bool cut = false;
    std::chrono::milliseconds stallFor{0};
  };

  // At most this many connections are forwarded; any later one is closed as soon as accepted.
  static constexpr std::size_t kMaxConnections = 64;

  // Listens on 127.0.0.1 on a free port and forwards to `targetPort` there. The i-th
  // connection accepted follows plans[i]; those after the last plan are forwarded whole.
  // Throws std::system_error when it cannot listen.
  explicit CuttingProxy(std::uint16_t targetPort, std::vector<Plan> plans = {});
  // A proxy that forwards every connection whole but for the `marks` (in any order).
  static std::unique_ptr<CuttingProxy> marking(std::uint16_t targetPort, std::vector<Mark> marks);
  // Closes the listener and every connection at once, and joins its threads.
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::uint16_t port() const { return port_; }
  // Bytes forwarded so far over all connections: from the clients to the target, and back.
  std::uint64_t bytesToTarget() const { return toTarget_.load(); }
  std::uint64_t bytesToClient() const { return toClient_.load(); }
  // Connections accepted so far, forwarded or not.
  std::size_t connections() const { return accepted_.load(); }
  // Marks whose connection has reached them.
  std::size_t marksReached() const;
  // Waits until `count` connections have ended (cut, or closed by both ends), at most `limit`;
  // true when they have.
  bool waitForEnded(std::size_t count, std::chrono::milliseconds limit);

 private:
  CuttingProxy(std::uint16_t targetPort, std::vector<Plan> plans,
               std::unique_ptr<detail::ProxyMarks> marks);
  void acceptLoop();
  void forward(int client, Plan plan);
  void ended();

 private:
  const std::uint16_t targetPort_;
  const std::vector<Plan> plans_;
  std::unique_ptr<detail::ProxyMarks> marks_;  // none without marks
  int listener_ = -1;
  int stop_ = -1;  // an eventfd: readable once the proxy stops
  std::uint16_t port_ = 0;
  std::atomic<std::uint64_t> toTarget_ = 0;
  std::atomic<std::uint64_t> toClient_ = 0;
  std::atomic<std::size_t> accepted_ = 0;
  std::mutex mutex_;
  std::condition_variable endedChanged_;
  std::size_t ended_ = 0;
  std::vector<std::thread> forwarders_;  // only the accepting thread adds to it
  std::thread acceptor_;
};

}  // namespace testing_support
