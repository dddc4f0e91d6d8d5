// The server under clients that leave early, hold many connections, or find it out of
// descriptors: it goes on serving, and recovers once the shortage is over.
#include "ServerFixture.h"

#include <boost/asio/read.hpp>

#include <csignal>
#include <deque>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace http::testing {
namespace {

using namespace std::chrono_literals;

// What became of a request: its answer's status, or how the connection ended without one.
struct Outcome {
  enum Kind { kAnswered, kClosed, kTimedOut } kind;
  int status = 0;
};

// Sends a GET on the client's connection and reads the answer, waiting a few seconds at most.
Outcome askOn(HttpConnection& client, const std::string& target) {
  try {
    client.send(makeRequest(bhttp::verb::get, target));
    pollfd ready{client.socket().native_handle(), POLLIN, 0};
    if (::poll(&ready, 1, 3000) == 0) return {Outcome::kTimedOut};
    return {Outcome::kAnswered, static_cast<int>(client.read().result_int())};
  } catch (const boost::system::system_error&) {
    return {Outcome::kClosed};
  }
}

// The same on a new connection.
Outcome ask(std::uint16_t port, const std::string& target) {
  HttpConnection client(port);
  return askOn(client, target);
}

// Turned away: answered 503, or closed before any answer, but never left waiting.
bool turnedAway(const Outcome& outcome) {
  return outcome.kind == Outcome::kClosed ||
         (outcome.kind == Outcome::kAnswered && outcome.status == 503);
}

// Asks until the server answers 200, for a few seconds (closed connections free their
// descriptors a moment after the client has closed its end).
bool servedAgain(std::uint16_t port) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const Outcome outcome = ask(port, "/echo");
    if (outcome.kind == Outcome::kAnswered && outcome.status == 200) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

class EarlyCloseTest : public ServerTest {
 protected:
  void SetUp() override {
    // As the process starts, before any server: the server must protect itself.
    std::signal(SIGPIPE, SIG_DFL);
    ServerTest::SetUp();
    write(root_ / "pub" / "big.bin", std::string(std::size_t{32} * 1024 * 1024, 'x'));
  }
};

// A client that closes before the answer is written makes the server's sendfile(2) meet a
// closed socket: that ends one connection, not the process.
TEST_F(EarlyCloseTest, ClientsClosingBeforeOrDuringADownloadLeaveTheServerServing) {
  const struct {
    const char* how;
    std::size_t readFirst;  // bytes of the answer read before closing
  } cases[] = {{"closes right after asking", 0},
               {"closes in the middle of the body", std::size_t{64} * 1024}};
  for (const auto& c : cases) {
    for (int round = 0; round < 20; ++round) {
      HttpConnection client = connect();
      client.sendRaw("GET /static/big.bin HTTP/1.1\r\nHost: x\r\n\r\n");
      std::string taken(c.readFirst, '\0');
      if (c.readFirst > 0) net::read(client.socket(), net::buffer(taken));
      client.close();
    }
    std::this_thread::sleep_for(200ms);  // for the server to write into the closed sockets
    EXPECT_TRUE(servedAgain(server_->port())) << c.how;
  }
}

class PerAddressTest : public ServerTest {
 protected:
  static constexpr std::size_t kPerAddress = 3;

  void SetUp() override {
    ServerTest::SetUp();
    server_.reset();
    ServerOptions o = options();
    o.connectionsPerAddress = kPerAddress;
    server_ = std::make_unique<Server>(o, routes());
    server_->start();
  }
};

TEST_F(PerAddressTest, TurnsAwayConnectionsPastTheCapUntilOneCloses) {
  std::deque<HttpConnection> held;
  for (std::size_t i = 0; i < kPerAddress; ++i) {
    held.emplace_back(server_->port());
    EXPECT_EQ(held.back().ask(makeRequest(bhttp::verb::post, "/echo", "hi")).body(), "hi");
  }
  const Outcome past = ask(server_->port(), "/echo");
  EXPECT_TRUE(turnedAway(past)) << "kind " << past.kind << ", status " << past.status;
  EXPECT_EQ(held.front().ask(makeRequest(bhttp::verb::post, "/echo", "still")).body(), "still")
      << "the connections within the cap are kept";

  held.front().close();
  EXPECT_TRUE(servedAgain(server_->port())) << "a closed connection gives its place back";
}

// Runs `child` in a forked process and returns its wait status; the child exits with what
// `child` returns.
int runForked(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

bool exitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

Router echoRoutes() {
  Router router;
  router.text("/echo",
              {[](StringRequest&& request, Responder responder) {
                 responder.send(textResponse(request, bhttp::status::ok, "text/plain", "echo"));
               },
               16});
  return router;
}

ServerOptions forkedOptions() {
  ServerOptions o;
  o.port = 0;
  o.threads = 4;
  o.connectionsPerAddress = 0;
  return o;
}

TEST(DescriptorLimit, StartRaisesTheSoftLimitToTheHardOne) {
  const int status = runForked([] {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    if (limit.rlim_max <= 64 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    Server server(forkedOptions(), echoRoutes());
    server.start();
    rlimit after{};
    ::getrlimit(RLIMIT_NOFILE, &after);
    return after.rlim_cur == limit.rlim_max ? 0 : 1;
  });
  EXPECT_TRUE(exitedWith(status, 0)) << "wait status " << status;
}

// One byte through a pipe, to step parent and child through the test together.
void sendStep(int fd) {
  const char byte = 1;
  if (::write(fd, &byte, 1) != 1) ::_exit(3);
}
void awaitStep(int fd) {
  char byte;
  if (::read(fd, &byte, 1) != 1) ::_exit(3);
}

// The processor time a process has used so far, user and system.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);  // utime, stime (the name holds no spaces here)
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The server runs in a child whose descriptors are all taken but one, then all given back.
class OutOfDescriptorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(toParent_), 0);
    ASSERT_EQ(::pipe(toChild_), 0);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) ::_exit(serveInChild());
    ::close(toParent_[1]);
    ::close(toChild_[0]);
    ASSERT_EQ(::read(toParent_[0], &port_, sizeof port_), static_cast<ssize_t>(sizeof port_));
  }

  void TearDown() override {
    ::close(toChild_[1]);  // the child stops its server and exits
    int status = 0;
    ::waitpid(child_, &status, 0);
    EXPECT_TRUE(exitedWith(status, 0)) << "the server's process ended with wait status " << status;
    ::close(toParent_[0]);
  }

  // The server's side. Holds /dev/null open until the process has a single descriptor left.
  int serveInChild() {
    ::close(toParent_[0]);
    ::close(toChild_[1]);
    const rlimit limit{128, 128};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    Server server(forkedOptions(), echoRoutes());
    server.start();
    std::vector<int> ballast;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) ballast.push_back(fd);
    ::close(ballast.back());
    ballast.pop_back();
    const std::uint16_t port = server.port();
    if (::write(toParent_[1], &port, sizeof port) != sizeof port) return 3;
    awaitStep(toChild_[0]);
    for (int fd : ballast) ::close(fd);
    sendStep(toParent_[1]);
    char byte;
    while (::read(toChild_[0], &byte, 1) > 0) {
    }
    server.stop();
    return 0;
  }

  // Asks the child to give its held descriptors back and waits until it has.
  void freeDescriptors() {
    sendStep(toChild_[1]);
    awaitStep(toParent_[0]);
  }

  pid_t child_ = -1;
  int toParent_[2] = {-1, -1};
  int toChild_[2] = {-1, -1};
  std::uint16_t port_ = 0;
};

TEST_F(OutOfDescriptorsTest, TurnsClientsAwayAtOnceAndServesAgainOnceDescriptorsAreBack) {
  HttpConnection first(port_);  // takes the last descriptor
  EXPECT_EQ(first.ask(makeRequest(bhttp::verb::get, "/echo")).body(), "echo");
  for (int i = 0; i < 5; ++i) {
    const Outcome outcome = ask(port_, "/echo");
    EXPECT_TRUE(turnedAway(outcome)) << "kind " << outcome.kind << ", status " << outcome.status;
  }
  const double before = cpuSeconds(child_);
  std::this_thread::sleep_for(1s);
  EXPECT_LT(cpuSeconds(child_) - before, 0.3) << "out of descriptors, nobody waiting: it spins";
  freeDescriptors();
  EXPECT_TRUE(servedAgain(port_));
}

TEST_F(OutOfDescriptorsTest, RecoversOnceConnectionsThatTookEveryDescriptorClose) {
  freeDescriptors();
  std::deque<HttpConnection> clients;
  int served = 0, turned = 0;
  for (int i = 0; i < 160; ++i) {  // more than the child's 128 descriptors
    const Outcome outcome = askOn(clients.emplace_back(port_), "/echo");
    ASSERT_NE(outcome.kind, Outcome::kTimedOut) << "a client was left waiting";
    (outcome.kind == Outcome::kAnswered && outcome.status == 200 ? served : turned) += 1;
  }
  EXPECT_GT(served, 0);
  EXPECT_GT(turned, 0) << "the connections took every descriptor";
  clients.clear();
  EXPECT_TRUE(servedAgain(port_));
}

}  // namespace
}  // namespace http::testing
