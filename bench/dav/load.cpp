// nd-dav-load: closed-loop WebDAV clients for bench/dav. Each connection, signed in with Basic
// on every request as WebDAV clients are, asks PROPFIND Depth 1 of a folder, then GETs one of
// its files (the next in turn), and again, over one keep-alive connection until the window
// ends. The same code drives the net disk and nginx, so the two figures differ only in the
// server. Loopback only; stops by itself when the window ends.
//
//   nd-dav-load --port P --conns C --seconds S --threads T --auth BASE64 --folder /dav/x/
//               --files /dav/x/a,/dav/x/b [--server-pid PID]
//
// Prints "rps=… p50_ms=… p99_ms=… errors=0 [rss_kb=…]": requests answered per second (each
// PROPFIND and each GET counts one), their round-trip times, and the server's resident memory
// 200 ms before the window ends, while every client is connected. A PROPFIND not answered 207 with
// a multistatus, or a GET not answered 200 with the file's bytes, fails the run.
#include "../load/Stats.h"

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
  std::uint16_t port = 0;
  unsigned conns = 0;
  unsigned threads = 2;
  double seconds = 0;
  std::string auth;
  std::string folder;
  std::vector<std::string> files;
  long serverPid = 0;
};

std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

Options parse(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (!name.starts_with("--")) throw std::runtime_error("expected an option, got " + name);
    values[name.substr(2)] = argv[i + 1];
  }
  auto need = [&values](const std::string& name) {
    auto it = values.find(name);
    if (it == values.end()) throw std::runtime_error("missing --" + name);
    return it->second;
  };
  Options o;
  o.port = static_cast<std::uint16_t>(std::stoi(need("port")));
  o.conns = static_cast<unsigned>(std::stoul(need("conns")));
  o.seconds = std::stod(need("seconds"));
  if (values.count("threads")) o.threads = static_cast<unsigned>(std::stoul(values["threads"]));
  o.auth = "Basic " + need("auth");
  o.folder = need("folder");
  o.files = splitCommas(need("files"));
  if (o.files.empty()) throw std::runtime_error("--files names no file");
  if (values.count("server-pid")) o.serverPid = std::stol(values["server-pid"]);
  return o;
}

long residentKb(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  throw std::runtime_error("cannot read the memory of process " + std::to_string(pid));
}

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What every connection shares: the start once all have connected, the end, the times.
struct Window {
  Window(unsigned units, double seconds) : units(units), seconds(seconds) {}

  // Counts one unit in; the last one in starts the window.
  void arrive() {
    if (++ready == units) {
      start = Clock::now();
      end = start +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      started = true;
    }
  }
  net::awaitable<void> arriveAndWait() {
    arrive();
    net::steady_timer timer(co_await net::this_coro::executor);
    while (!started) {
      timer.expires_after(std::chrono::milliseconds(1));
      co_await timer.async_wait(net::use_awaitable);
    }
  }
  void keep(const std::vector<double>& times) {
    std::lock_guard lock(mutex);
    all.insert(all.end(), times.begin(), times.end());
  }

  const unsigned units;
  const double seconds;
  std::atomic<unsigned> ready = 0;
  std::atomic<bool> started = false;
  Clock::time_point start, end;
  std::mutex mutex;
  std::vector<double> all;
};

constexpr std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getcontentlength/>"
    "<D:getlastmodified/><D:getetag/></D:prop></D:propfind>\n";

net::awaitable<void> oneClient(const Options& o, unsigned index, Window& window) {
  tcp::socket socket(co_await net::this_coro::executor);
  co_await socket.async_connect({net::ip::make_address("127.0.0.1"), o.port}, net::use_awaitable);
  socket.set_option(tcp::no_delay(true));
  boost::beast::flat_buffer buffer;
  auto ask = [&](bhttp::verb method, const std::string& target) -> net::awaitable<unsigned> {
    bhttp::request<bhttp::string_body> request{method, target, 11};
    request.set(bhttp::field::host, "127.0.0.1");
    request.set(bhttp::field::authorization, o.auth);
    if (method == bhttp::verb::propfind) {
      request.set("Depth", "1");
      request.set(bhttp::field::content_type, "application/xml; charset=utf-8");
      request.body() = kPropfindBody;
    }
    request.prepare_payload();
    co_await bhttp::async_write(socket, request, net::use_awaitable);
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(16 * 1024 * 1024);
    co_await bhttp::async_read(socket, buffer, parser, net::use_awaitable);
    const auto& response = parser.get();
    if (method == bhttp::verb::propfind &&
        response.body().find("multistatus") == std::string::npos) {
      throw std::runtime_error("PROPFIND " + target + " answered no multistatus");
    }
    if (method == bhttp::verb::get && response.body().empty()) {
      throw std::runtime_error("GET " + target + " answered no bytes");
    }
    co_return response.result_int();
  };
  co_await window.arriveAndWait();
  std::vector<double> times;
  for (std::size_t next = index; Clock::now() < window.end; ++next) {
    auto sent = Clock::now();
    if (unsigned status = co_await ask(bhttp::verb::propfind, o.folder); status != 207) {
      throw std::runtime_error("PROPFIND " + o.folder + " answered " + std::to_string(status));
    }
    times.push_back(millisSince(sent));
    const std::string& file = o.files[next % o.files.size()];
    sent = Clock::now();
    if (unsigned status = co_await ask(bhttp::verb::get, file); status != 200) {
      throw std::runtime_error("GET " + file + " answered " + std::to_string(status));
    }
    times.push_back(millisSince(sent));
  }
  window.keep(times);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    Window window(o.conns, o.seconds);
    std::vector<std::unique_ptr<net::io_context>> contexts;
    for (unsigned t = 0; t < o.threads; ++t)
      contexts.push_back(std::make_unique<net::io_context>(1));
    std::atomic<unsigned> errors = 0;
    std::mutex firstErrorMutex;
    std::string firstError;
    for (unsigned i = 0; i < o.conns; ++i) {
      net::co_spawn(*contexts[i % o.threads], oneClient(o, i, window), [&](std::exception_ptr e) {
        if (!e) return;
        // One that fails before it arrives still counts, or the others would wait for ever.
        if (!window.started) window.arrive();
        if (errors++ == 0) {
          try {
            std::rethrow_exception(e);
          } catch (const std::exception& error) {
            std::lock_guard lock(firstErrorMutex);
            firstError = error.what();
          }
        }
      });
    }
    long rssKb = 0;
    std::thread watcher([&] {
      if (o.serverPid <= 0) return;
      while (!window.started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_until(window.end - std::chrono::milliseconds(200));
      rssKb = residentKb(o.serverPid);
    });
    std::vector<std::thread> running;
    for (auto& context : contexts) running.emplace_back([&context] { context->run(); });
    for (auto& thread : running) thread.join();
    watcher.join();
    if (errors > 0) {
      throw std::runtime_error(std::to_string(errors) + " of " + std::to_string(o.conns) +
                               " clients failed; the first: " + firstError);
    }
    const load::Summary s = load::summarise(window.all);
    std::cout << "rps=" << static_cast<double>(s.count) / o.seconds << " p50_ms=" << s.p50Ms
              << " p99_ms=" << s.p99Ms << " errors=0";
    if (o.serverPid > 0) std::cout << " rss_kb=" << rssKb;
    std::cout << '\n';
  } catch (const std::exception& e) {
    std::cerr << "nd-dav-load: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
