// A real Server on a free loopback port with a few routes, and connections to it.
#pragma once

#include "FileContents.h"
#include "HttpConnection.h"

#include "http/Server.h"
#include "http/StaticFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace http::testing {

namespace fs = std::filesystem;
namespace net = boost::asio;
using testing_support::contents;
using testing_support::HttpConnection;
using testing_support::makeRequest;
using Reply = HttpConnection::Reply;

// A template because Beast looks fields up either by its enum or by a string. A missing field
// gives an empty string.
template <class Name>
std::string field(const Reply& reply, Name name) {
  return std::string(reply[name]);
}

// What the upload route saw, filled in from the I/O threads.
struct UploadLog {
  // Guards the three lists below.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<fs::path, std::uint64_t>> completed;
  std::vector<fs::path> aborted;
  std::vector<std::error_code> failed;

  // The predicate runs with the mutex held, so it reads the lists directly and must not lock
  // again. Returns false if it still does not hold after 5 seconds.
  template <class Predicate>
  bool waitFor(Predicate predicate) {
    std::unique_lock lock{mutex};
    return changed.wait_for(lock, std::chrono::seconds(5), predicate);
  }
};

// Gives each test its own directory tree and a running server. The route handlers capture `this`,
// so the server has to be gone before the fixture's members are.
class ServerTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kTextLimit = 16;
  static constexpr std::size_t kHeaderLimit = 4096;

  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "nd-http-server-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "pub" / "sub");
    fs::create_directories(root_ / "uploads");
    write(root_ / "secret.txt", "secret");
    write(root_ / "pub" / "hello.txt", "hello, world\n");
    files_ = StaticFiles{"/static/", root_ / "pub"};
    restart(options(), routes());
  }

  // Replaces the server with one of other options or routes.
  void restart(const ServerOptions& options, Router router) {
    // Destroys the old server before building the new one, so the two never run side by side.
    // Connections made earlier do not carry over.
    server_.reset();
    server_ = std::make_unique<Server>(options, std::move(router));
    server_->start();
  }

  void TearDown() override {
    // Joined first, as these threads may still hold responders of the running server. An upload
    // sent with X-Later waits on later_, so its test must set decideLater_ or this join never
    // returns.
    for (auto& thread : helpers_) thread.join();
    server_.reset();
    fs::remove_all(root_);
  }

  ServerOptions options() const {
    ServerOptions o;
    // Port 0 lets the system pick a free port; server_->port() tells which.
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
                  // The request and responder move into the thread because the handler returns
                  // before the answer is sent.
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
    // X-Refuse turns the upload down, otherwise X-Name becomes the file name. The decision is
    // given at once, or with X-Later from a helper thread, which keeps its own copy of `decide`.
    route.accept = [this](const RequestHeader& header, const UploadRoute::Sender&,
                          const UploadRoute::Decide& decide) {
      UploadRoute::Decision decision;
      if (header.count("X-Refuse")) {
        decision.refusal = textResponse(header, bhttp::status::forbidden, "text/plain", "no\n");
      } else {
        decision.file = root_ / "uploads" / std::string(header["X-Name"]);
      }
      if (!header.count("X-Later")) return decide(std::move(decision));
      helpers_.emplace_back([later = later_, decide, decision = std::move(decision)]() mutable {
        later.wait();
        decide(std::move(decision));
      });
    };
    route.complete = [this](const RequestHeader& header, const fs::path& file, std::uint64_t bytes,
                            Responder responder) {
      {
        // Logged before the answer goes out, so a client that has read the 201 finds its upload in
        // the list.
        const std::lock_guard lock{uploads_.mutex};
        uploads_.completed.emplace_back(file, bytes);
      }
      uploads_.changed.notify_all();
      responder.send(textResponse(header, bhttp::status::created, "text/plain", "stored\n"));
    };
    route.aborted = [this](const RequestHeader&, const fs::path& file) {
      {
        // The lock ends before the notification, so a woken waiter can take the mutex straight
        // away.
        const std::lock_guard lock{uploads_.mutex};
        uploads_.aborted.push_back(file);
      }
      uploads_.changed.notify_all();
    };
    // Returns its answer instead of sending it through a responder: status 507 with the error's
    // message as the body.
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
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << text;
  }

  HttpConnection connect() { return HttpConnection(server_->port()); }

  fs::path root_;
  StaticFiles files_{"/static/", fs::path()};
  std::unique_ptr<Server> server_;
  std::vector<std::thread> helpers_;
  // Uploads sent with X-Later are decided on a thread of their own once this is set.
  std::promise<void> decideLater_;
  // A future can be taken from the promise only once; the shared one can be copied into every
  // waiting thread. It must stay declared after decideLater_, which initialises it.
  std::shared_future<void> later_ = decideLater_.get_future().share();
  UploadLog uploads_;
};

}  // namespace http::testing
