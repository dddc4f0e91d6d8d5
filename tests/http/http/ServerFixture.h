// A real Server on a free loopback port with a few routes, and a small blocking client.
#pragma once

#include "http/Server.h"
#include "http/StaticFiles.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace http::testing {

namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Reply = bhttp::response<bhttp::string_body>;

// Talks to the server over one connection; every read gives up after a few seconds.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(context_) {
    socket_.connect({net::ip::make_address("127.0.0.1"), port});
    const timeval timeout{5, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }

  void sendRaw(std::string_view bytes) { net::write(socket_, net::buffer(bytes)); }

  void send(bhttp::request<bhttp::string_body> request) {
    if (!request.chunked() && !request.has_content_length()) request.prepare_payload();
    bhttp::write(socket_, request);
  }

  Reply read(bool toHead = false) {
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.skip(toHead);
    bhttp::read(socket_, buffer_, parser);
    return parser.release();
  }

  Reply ask(bhttp::request<bhttp::string_body> request) {
    const bool head = request.method() == bhttp::verb::head;
    send(std::move(request));
    return read(head);
  }

  // True when the server has closed its end (the next read sees the end of the stream).
  bool closedByServer() {
    char byte;
    boost::system::error_code ec;
    socket_.read_some(net::buffer(&byte, 1), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
  }

  void close() { socket_.close(); }
  tcp::socket& socket() { return socket_; }

 private:
  net::io_context context_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
};

inline bhttp::request<bhttp::string_body> makeRequest(bhttp::verb method, std::string target,
                                                      std::string body = {}) {
  bhttp::request<bhttp::string_body> request{method, target, 11};
  request.set(bhttp::field::host, "127.0.0.1");
  request.body() = std::move(body);
  return request;
}

template <class Name>
std::string field(const Reply& reply, Name name) {
  return std::string(reply[name]);
}

// What the upload route saw, filled in from the I/O threads.
struct UploadLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<fs::path, std::uint64_t>> completed;
  std::vector<fs::path> aborted;
  std::vector<std::error_code> failed;

  template <class Predicate>
  bool waitFor(Predicate predicate) {
    std::unique_lock lock{mutex};
    return changed.wait_for(lock, std::chrono::seconds(5), predicate);
  }
};

class ServerTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kTextLimit = 16;
  static constexpr std::size_t kHeaderLimit = 4096;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nd-http-server-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "pub" / "sub");
    fs::create_directories(root_ / "uploads");
    write(root_ / "secret.txt", "secret");
    write(root_ / "pub" / "hello.txt", "hello, world\n");
    files_ = StaticFiles{"/static/", root_ / "pub"};
    server_ = std::make_unique<Server>(options(), routes());
    server_->start();
  }

  void TearDown() override {
    for (auto& thread : helpers_) thread.join();
    server_.reset();
    fs::remove_all(root_);
  }

  ServerOptions options() const {
    ServerOptions o;
    o.port = 0;
    o.serverName = "test-server/1";
    o.threads = 2;
    o.headerLimit = kHeaderLimit;
    o.headerTimeout = std::chrono::seconds(1);
    o.bodyStallTimeout = std::chrono::seconds(1);
    return o;
  }

  Router routes() {
    Router router;
    router.text("/echo", {[](StringRequest&& request, Responder responder) {
                            responder.send(textResponse(request, bhttp::status::ok, "text/plain",
                                                        request.body()));
                          },
                          kTextLimit});
    router.text("/later", {[this](StringRequest&& request, Responder responder) {
                  helpers_.emplace_back([request = std::move(request),
                                         responder = std::move(responder)]() mutable {
                    responder.send(textResponse(request, bhttp::status::ok, "text/plain", "late"));
                  });
                }});
    router.text("/forgets", {[](StringRequest&&, Responder) {}});
    router.text("/static/", {[this](StringRequest&& request, Responder responder) {
                  responder.send(files_.serve(request));
                }});
    router.upload("/upload", uploadRoute());
    return router;
  }

  UploadRoute uploadRoute() {
    UploadRoute route;
    route.accept = [this](const RequestHeader& header) {
      UploadRoute::Decision decision;
      if (header.count("X-Refuse")) {
        decision.refusal = textResponse(header, bhttp::status::forbidden, "text/plain", "no\n");
      } else {
        decision.file = root_ / "uploads" / std::string(header["X-Name"]);
      }
      return decision;
    };
    route.complete = [this](const RequestHeader& header, const fs::path& file, std::uint64_t bytes,
                            Responder responder) {
      {
        const std::lock_guard lock{uploads_.mutex};
        uploads_.completed.emplace_back(file, bytes);
      }
      uploads_.changed.notify_all();
      responder.send(textResponse(header, bhttp::status::created, "text/plain", "stored\n"));
    };
    route.aborted = [this](const RequestHeader&, const fs::path& file) {
      {
        const std::lock_guard lock{uploads_.mutex};
        uploads_.aborted.push_back(file);
      }
      uploads_.changed.notify_all();
    };
    route.failed = [this](const RequestHeader& header, std::error_code error) -> Response {
      {
        const std::lock_guard lock{uploads_.mutex};
        uploads_.failed.push_back(error);
      }
      uploads_.changed.notify_all();
      return textResponse(header, bhttp::status::insufficient_storage, "text/plain",
                          error.message());
    };
    return route;
  }

  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  static std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  Client connect() { return Client(server_->port()); }

  fs::path root_;
  StaticFiles files_{"/static/", fs::path()};
  std::unique_ptr<Server> server_;
  std::vector<std::thread> helpers_;
  UploadLog uploads_;
};

}  // namespace http::testing
