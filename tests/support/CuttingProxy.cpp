#include "CuttingProxy.h"
#include "Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <system_error>

namespace testing_support {
namespace detail {

// The marks still ahead, and the client's bytes that connections have read (or are reading)
// towards them. Each read is first claimed here, up to the next mark, so that exactly one
// connection's read ends at the mark and takes it.
class ProxyMarks {
 public:
  explicit ProxyMarks(std::vector<CuttingProxy::Mark> marks) : ahead_(std::move(marks)) {
    std::sort(ahead_.begin(), ahead_.end(),
              [](const auto& a, const auto& b) { return a.at > b.at; });
  }

  // Claims up to `wanted` bytes for one read.
  std::uint64_t claim(std::uint64_t wanted) {
    std::lock_guard lock(mutex_);
    if (!ahead_.empty()) wanted = std::min(wanted, ahead_.back().at - claimed_);
    claimed_ += wanted;
    return wanted;
  }

  // Gives back what of a claim of `claimed` bytes was not read (`got` were); the mark at which
  // the read ended, if it ended at one.
  std::optional<CuttingProxy::Mark> settle(std::uint64_t claimed, std::uint64_t got) {
    std::lock_guard lock(mutex_);
    claimed_ -= claimed - got;
    if (got == 0 || ahead_.empty() || claimed_ != ahead_.back().at) return std::nullopt;
    const CuttingProxy::Mark mark = ahead_.back();
    ahead_.pop_back();
    ++reached_;
    return mark;
  }

  std::size_t reached() const {
    std::lock_guard lock(mutex_);
    return reached_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CuttingProxy::Mark> ahead_;  // the latest first
  std::uint64_t claimed_ = 0;
  std::size_t reached_ = 0;
};

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

// The most bytes held between a read from one end and the write to the other.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
// The longest a cut waits for the bytes before it to reach the target.
constexpr auto kDeliveryTime = std::chrono::seconds(2);

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The bytes going one way: read from `from`, held, written to `to`.
struct Direction {
  int from;
  int to;
  std::string held;
  std::uint64_t forwarded = 0;
  bool ended = false;     // `from` has no more to give
  bool shutDown = false;  // and `to` has been told so
  std::atomic<std::uint64_t>& counter;
};

// One connection between its two ends, following its plan until one of the ends goes, the plan
// cuts it, or the proxy stops.
class Forwarding {
 public:
  Forwarding(int client, int target, const CuttingProxy::Plan& plan, detail::ProxyMarks* marks,
             int stop, std::atomic<std::uint64_t>& toTarget, std::atomic<std::uint64_t>& toClient)
      : plan_(plan),
        marks_(marks),
        stop_(stop),
        up_{client, target, {}, 0, false, false, toTarget},
        down_{target, client, {}, 0, false, false, toClient} {}

  void run() {
    while (!(finished(up_) && finished(down_))) {
      if (cut()) return deliverCut();
      startStall();
      if (!step()) return;
    }
  }

 private:
  // Ends the client's bytes where the plan cuts them: the target reads the end of the stream
  // right after them. The bytes are let reach it before its end is closed, as closing a socket
  // that has unread bytes drops what it has not sent yet.
  void deliverCut() const {
    ::shutdown(up_.to, SHUT_WR);
    const auto giveUp = Clock::now() + kDeliveryTime;
    int unsent = 0;
    while (::ioctl(up_.to, SIOCOUTQ, &unsent) == 0 && unsent > 0 && Clock::now() < giveUp) {
      pollfd fds[2] = {{stop_, POLLIN, 0}, {up_.to, POLLIN, 0}};
      if (::poll(fds, 2, 1) > 0 && fds[0].revents != 0) return;
      char discarded[4096];
      while (::recv(up_.to, discarded, sizeof discarded, MSG_DONTWAIT) > 0) {
      }
    }
  }

  bool cut() const { return plan_.cutAfter && up_.forwarded >= *plan_.cutAfter; }
  static bool finished(const Direction& d) { return d.ended && d.held.empty(); }
  bool stalling() const { return stallEnd_ && Clock::now() < *stallEnd_; }

  void startStall() {
    if (stallEnd_ || !plan_.stallAfter || up_.forwarded < *plan_.stallAfter) return;
    stallEnd_ = Clock::now() + plan_.stallFor;
  }

  // How many more bytes from the client may be read before the plan's next step.
  std::uint64_t upAllowance() const {
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    if (plan_.cutAfter) limit = std::min(limit, *plan_.cutAfter);
    if (plan_.stallAfter && !stallEnd_) limit = std::min(limit, *plan_.stallAfter);
    return limit - std::min(limit, up_.forwarded + up_.held.size());
  }

  static std::size_t room(const Direction& d, std::uint64_t allowance) {
    if (d.ended || !d.held.empty()) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, allowance));
  }

  // One wait and what it allows; false when the connection is over. A stall holds up the
  // client's bytes only: the target's answers still pass.
  bool step() {
    pollfd fds[3] = {{stop_, POLLIN, 0}, {up_.from, 0, 0}, {down_.from, 0, 0}};
    const bool stalled = stalling();
    std::size_t upRoom = stalled ? 0 : room(up_, upAllowance());
    const std::size_t downRoom = room(down_, std::numeric_limits<std::uint64_t>::max());
    if (upRoom > 0) fds[1].events |= POLLIN;
    if (!up_.held.empty() && !stalled) fds[2].events |= POLLOUT;
    if (downRoom > 0) fds[2].events |= POLLIN;
    if (!down_.held.empty()) fds[1].events |= POLLOUT;
    const int timeout =
        stalled
            ? static_cast<int>(
                  std::chrono::ceil<std::chrono::milliseconds>(*stallEnd_ - Clock::now()).count())
            : -1;
    if (::poll(fds, 3, timeout) < 0) return errno == EINTR;
    if (fds[0].revents != 0) return false;
    if ((fds[1].revents | fds[2].revents) & POLLERR) return false;
    if (!move(down_, fds[2].revents, fds[1].revents, downRoom)) return false;
    if (stalled) return true;
    // A read towards the marks is claimed only once there is something to read: a claim is
    // never held over a wait.
    std::size_t claimed = 0;
    if (marks_ && upRoom > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      upRoom = claimed = static_cast<std::size_t>(marks_->claim(upRoom));
    }
    std::size_t read = 0;
    const bool going = move(up_, fds[1].revents, fds[2].revents, upRoom, &read);
    if (claimed > 0) settle(claimed, read);
    return going;
  }

  // Gives back what of a claim was not read; a read that ended at a mark makes it this
  // connection's plan.
  void settle(std::size_t claimed, std::size_t got) {
    const auto mark = marks_->settle(claimed, got);
    if (!mark) return;
    const std::uint64_t end = up_.forwarded + up_.held.size();
    if (mark->cut) {
      plan_.cutAfter = end;
    } else {
      plan_.stallAfter = end;
      plan_.stallFor = mark->stallFor;
    }
  }

  // Reads from `d.from` when it is readable (or gone) and there is room, then writes what is held.
  // `read` (when given) tells how many bytes were read.
  static bool move(Direction& d, short fromEvents, short toEvents, std::size_t room,
                   std::size_t* read = nullptr) {
    if (room > 0 && (fromEvents & (POLLIN | POLLHUP))) {
      char buffer[kBufferSize];
      const ssize_t got = ::recv(d.from, buffer, room, MSG_DONTWAIT);
      if (got > 0) d.held.assign(buffer, static_cast<std::size_t>(got));
      if (got > 0 && read) *read = static_cast<std::size_t>(got);
      if (got == 0) d.ended = true;
      if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
    }
    if (!d.held.empty() && (toEvents & POLLOUT)) {
      const ssize_t sent = ::send(d.to, d.held.data(), d.held.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (sent > 0) {
        d.held.erase(0, static_cast<std::size_t>(sent));
        d.forwarded += static_cast<std::uint64_t>(sent);
        d.counter += static_cast<std::uint64_t>(sent);
      }
    }
    if (finished(d) && !d.shutDown) {
      ::shutdown(d.to, SHUT_WR);
      d.shutDown = true;
    }
    return true;
  }

  CuttingProxy::Plan plan_;
  detail::ProxyMarks* const marks_;
  const int stop_;
  Direction up_;    // client to target
  Direction down_;  // target to client
  std::optional<Clock::time_point> stallEnd_;
};

}  // namespace

std::unique_ptr<CuttingProxy> CuttingProxy::marking(std::uint16_t targetPort,
                                                    std::vector<Mark> marks) {
  return std::unique_ptr<CuttingProxy>(
      new CuttingProxy(targetPort, {}, std::make_unique<detail::ProxyMarks>(std::move(marks))));
}

CuttingProxy::CuttingProxy(std::uint16_t targetPort, std::vector<Plan> plans)
    : CuttingProxy(targetPort, std::move(plans), nullptr) {}

CuttingProxy::CuttingProxy(std::uint16_t targetPort, std::vector<Plan> plans,
                           std::unique_ptr<detail::ProxyMarks> marks)
    : targetPort_(targetPort), plans_(std::move(plans)), marks_(std::move(marks)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) fail("cannot open the proxy's socket");
  const sockaddr_in address = loopback(0);
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    ::close(listener_);
    fail("cannot listen on 127.0.0.1");
  }
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.sin_port);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) {
    ::close(listener_);
    fail("cannot make the proxy's stop event");
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
}

CuttingProxy::~CuttingProxy() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
  acceptor_.join();
  for (auto& forwarder : forwarders_) forwarder.join();
  ::close(listener_);
  ::close(stop_);
}

std::size_t CuttingProxy::marksReached() const {
  return marks_ ? marks_->reached() : 0;
}

bool CuttingProxy::waitForEnded(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return endedChanged_.wait_for(lock, limit, [&] { return ended_ >= count; });
}

void CuttingProxy::acceptLoop() {
  while (true) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {listener_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if (fds[1].revents == 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const std::size_t index = accepted_++;
    if (index >= kMaxConnections) {
      ::close(client);
      ended();
      continue;
    }
    const Plan plan = index < plans_.size() ? plans_[index] : Plan{};
    forwarders_.emplace_back([this, client, plan] { forward(client, plan); });
  }
}

void CuttingProxy::forward(int client, Plan plan) {
  const int target = connectTo(targetPort_);
  if (target >= 0) {
    Forwarding(client, target, plan, marks_.get(), stop_, toTarget_, toClient_).run();
    ::close(target);
  }
  ::close(client);
  ended();
}

void CuttingProxy::ended() {
  std::lock_guard lock(mutex_);
  ++ended_;
  endedChanged_.notify_all();
}

}  // namespace testing_support
