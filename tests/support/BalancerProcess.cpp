/*
 * Runs haproxy as a child process in front of a set of nodes: the constructor picks a port, writes
 * a configuration for it, spawns the program with its output sent to a log, and tries the port
 * until a connection succeeds. What ties the steps together is pid_: above zero it names a child
 * still to be killed and reaped, and -1 means there is none. Each path that ends the child resets
 * it, so that a later stop() does nothing.
 */
#include "BalancerProcess.h"
#include "Loopback.h"

#include "DeploySamples.h"
#include "FileContents.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// A loopback port that nothing listens on now (the kernel's choice of an ephemeral one).
std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  // The chain stops at the first failure, so bind is not called without a socket. getsockname then
  // overwrites the port 0 that was asked for with the one the kernel chose.
  const bool bound = fd >= 0 &&
                     ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd >= 0) ::close(fd);
  if (!bound) throw std::runtime_error("no free loopback port");
  return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The essentials of deploy/haproxy.cfg on loopback. A killed node refuses connections at once:
// its checks take it out within a second or two, and until then the requests that cannot
// reach it are sent to another. A slow answer to a check (a loaded test machine) takes no
// live node out.
std::string configuration(std::uint16_t port, const std::vector<BalancerProcess::Node>& nodes) {
  std::ostringstream text;
  text << "defaults\n"
          "    mode http\n"
          "    option forwardfor\n"
          "    option redispatch\n"
          "    retries 3\n"
          "    timeout connect 2s\n"
          "    timeout client 60s\n"
          "    timeout server 60s\n"
          "frontend netdisk\n"
          "    bind 127.0.0.1:"
       << port
       << "\n"
          "    default_backend netdisk_nodes\n"
          "backend netdisk_nodes\n"
          "    balance roundrobin\n"
          "    cookie nd_node\n"
          "    option httpchk GET /healthz\n"
          "    http-check expect status 200\n"
          "    timeout check 5s\n"
          "    default-server check inter 500ms fall 2 rise 1\n";
  for (const auto& node : nodes) {
    text << "    server " << node.name << " 127.0.0.1:" << node.port << " cookie " << node.name
         << '\n';
  }
  return text.str();
}

}  // namespace

std::optional<std::filesystem::path> BalancerProcess::program() {
  return systemProgram("haproxy");
}

BalancerProcess::BalancerProcess(const std::filesystem::path& haproxy,
                                 const std::filesystem::path& folder,
                                 const std::vector<Node>& nodes)
    : port_(freePort()) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path config = folder / "haproxy.cfg";
  const std::filesystem::path log = folder / "haproxy.log";
  // The temporary stream is closed at the end of this statement, so the file is written out before
  // haproxy starts to read it.
  std::ofstream(config) << configuration(port_, nodes);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must come after the open above: it copies whatever standard output is at that point, which is
  // by then the log.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // With -db haproxy stays in the foreground, so pid_ remains the process to watch and kill. argv
  // points into these strings, which therefore have to stay unchanged until the spawn.
  std::vector<std::string> args = {haproxy.string(), "-f", config.string(), "-db"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, haproxy.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + haproxy.string());
  }
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!accepts(port_)) {
    int status = 0;
    // WNOHANG makes this return 0 while the child runs. Once it has ended, this call reaps it, and
    // pid_ must be forgotten because the system may give the number to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("haproxy ended before listening: " + contents(log));
    }
    if (std::chrono::steady_clock::now() >= until) {
      // The destructor does not run for a constructor that throws, so the child has to be stopped
      // here.
      stop();
      throw std::runtime_error("haproxy does not listen on port " + std::to_string(port_) +
                               " after 10 s: " + contents(log));
    }
    std::this_thread::sleep_for(20ms);
  }
}

BalancerProcess::~BalancerProcess() {
  stop();
}

void BalancerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testing_support
