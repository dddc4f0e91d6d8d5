/*
 * Starts a private nginx in front of a test's server and takes it down again. The constructor
 * makes a scratch folder, picks a port, writes a configuration around the sample site's location
 * block, spawns nginx and polls until a connection succeeds. The folder, the port and the process
 * id are the state that the destructor and stop() work on. A pid_ of -1 means that there is no
 * process to signal or wait for, and the code sets it as soon as the process has been reaped.
 */
#include "NginxProxy.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include "FileContents.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using tcp = boost::asio::ip::tcp;

constexpr const char* kSampleUpstream = "http://127.0.0.1:8080/";

// The sample's `location /disk/ { ... }` block, as it stands in deploy/nginx.conf.
std::string sampleLocation() {
  const fs::path sample = fs::path(NETDISK_SOURCE_DIR) / "deploy" / "nginx.conf";
  const std::string text = contents(sample);
  // The indentation is part of both marks: a closing brace nested deeper has more than four spaces
  // before it, so the search runs on to the brace that ends the location block itself.
  const std::string open = "    location /disk/ {\n";
  const std::string close = "\n    }\n";
  const auto from = text.find(open);
  const auto to = from == std::string::npos ? from : text.find(close, from);
  // When the opening was not found, to is npos as well, so this one check covers both marks.
  if (to == std::string::npos) throw std::runtime_error("no location /disk/ in " + sample.string());
  std::string block = text.substr(from, to + close.size() - from);
  const auto upstream = block.find(kSampleUpstream);
  if (upstream == std::string::npos) {
    throw std::runtime_error(std::string("the location block passes to no ") + kSampleUpstream);
  }
  return block.replace(upstream, std::string(kSampleUpstream).size(), "http://127.0.0.1:@PORT@/");
}

// Binds a listener to port 0, reads which port the system gave it, and frees that port on return
// so that nginx can bind it.
std::uint16_t freeLoopbackPort() {
  boost::asio::io_context context;
  tcp::acceptor probe(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

bool accepts(std::uint16_t port) {
  boost::asio::io_context context;
  tcp::socket socket(context);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

std::string configuration(const fs::path& folder, std::uint16_t port, std::uint16_t upstream) {
  std::string location = sampleLocation();
  // The search cannot miss, because sampleLocation throws unless it has put the placeholder in; 6
  // is the length of @PORT@.
  location.replace(location.find("@PORT@"), 6, std::to_string(upstream));
  const std::string f = folder.string();
  std::ostringstream conf;
  // The logs, the pid file and the temporary paths are all set to the scratch folder, because
  // nginx's built-in defaults lie in system folders that an ordinary user may not write to.
  conf << "error_log " << f << "/error.log;\n"
       << "pid " << f << "/nginx.pid;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  access_log " << f << "/access.log;\n"
       << "  client_body_temp_path " << f << "/body;\n"
       << "  proxy_temp_path " << f << "/proxy;\n"
       << "  fastcgi_temp_path " << f << "/fastcgi;\n"
       << "  uwsgi_temp_path " << f << "/uwsgi;\n"
       << "  scgi_temp_path " << f << "/scgi;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port << ";\n"
       << "    server_name localhost;\n"
       << location << "  }\n"
       << "}\n";
  return conf.str();
}

}  // namespace

bool NginxProxy::installed() {
  return ::access(kProgram, X_OK) == 0;
}

NginxProxy::NginxProxy(std::uint16_t upstreamPort) {
  // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
  std::string pattern = (fs::temp_directory_path() / "nd-nginx-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder for nginx");
  folder_ = pattern;
  port_ = freeLoopbackPort();
  const fs::path conf = folder_ / "nginx.conf";
  // The unnamed stream closes at the end of this statement, so the file is complete before nginx
  // reads it.
  std::ofstream(conf) << configuration(folder_, port_, upstreamPort);

  // One process, not a master with workers: nothing outlives the test when it is killed, and
  // as root there is no user to switch to.
  std::vector<std::string> args = {kProgram,
                                   "-p",
                                   folder_.string(),
                                   "-c",
                                   conf.string(),
                                   "-g",
                                   "daemon off; master_process off;"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, kProgram, nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + kProgram);
  }
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !accepts(port_);) {
    int status = 0;
    // waitpid gives 0 while nginx still runs. Once it gives the pid, the process is reaped and its
    // number may be used again, so pid_ is cleared before stop() could signal it.
    const bool ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended) pid_ = -1;
    if (ended || std::chrono::steady_clock::now() > until) {
      // The destructor does not run for a constructor that throws, so a process still running has
      // to be ended here.
      stop();
      throw std::runtime_error("nginx did not start: " + contents(folder_ / "error.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

NginxProxy::~NginxProxy() {
  // nginx has to be gone before its folder is removed, since it writes its logs there.
  stop();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// SIGTERM ends nginx at once; SIGKILL if it does not.
void NginxProxy::stop() {
  // This also keeps -1 from reaching kill, which would take it as every process the user may
  // signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::waitpid(pid_, nullptr, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

}  // namespace testing_support
