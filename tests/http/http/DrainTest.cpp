#include "ServerFixture.h"

#include <future>

namespace http::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Larger than what the loopback socket buffers of both ends hold, so that a client that reads
// slowly keeps the server sending for a while.
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kLargeFile = 32 * kKiB * kKiB;

class DrainTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A stall time-out well beyond the drain times below, so that only the drain ends a
    // stalled transfer.
    ServerOptions o = options();
    o.bodyStallTimeout = std::chrono::seconds(30);
    restart(o, routes());
    content_.resize(kLargeFile);
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('a' + i % 23);
    write(root_ / "pub" / "large.bin", content_);
  }

  std::future<std::size_t> drainInBackground(std::chrono::milliseconds grace) {
    return std::async(std::launch::async, [this, grace] { return server_->drain(grace); });
  }

  // Starts the download and reads its first bytes, so that the server is sending it.
  void startDownload(HttpConnection& client) {
    client.sendRaw("GET /static/large.bin HTTP/1.1\r\nHost: x\r\n\r\n");
    readSome(client, 1);
  }

  // Reads `step` bytes at a time with `pause` between, until `until` holds or the server ends
  // the connection.
  template <class Until>
  void readSlowly(HttpConnection& client, std::size_t step, std::chrono::milliseconds pause,
                  Until until) {
    while (!until() && readSome(client, step)) std::this_thread::sleep_for(pause);
  }

  // False once the server has ended the connection.
  bool readSome(HttpConnection& client, std::size_t most) {
    std::string piece(most, '\0');
    boost::system::error_code ec;
    const std::size_t got = client.read_some(net::buffer(piece), ec);
    received_.append(piece, 0, got);
    ended_ = ec;
    return !ec;
  }

  std::string body() const {
    const auto end = received_.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : received_.substr(end + 4);
  }

  // Tries to connect for a while: the acceptor closes on its own thread.
  bool refusesNewConnections() {
    for (const auto until = Clock::now() + 2s; Clock::now() < until;
         std::this_thread::sleep_for(10ms)) {
      try {
        connect();
      } catch (const boost::system::system_error& e) {
        // A connection the closing listener had queued may fail otherwise; try again.
        if (e.code() == net::error::connection_refused) return true;
      }
    }
    return false;
  }

  std::string content_;
  std::string received_;
  boost::system::error_code ended_;  // how the last read ended
};

TEST_F(DrainTest, LetsADownloadFinishWholeClosesIdleConnectionsAndRefusesNewOnes) {
  HttpConnection idle = connect();
  ASSERT_EQ(idle.ask(makeRequest(bhttp::verb::get, "/static/hello.txt")).result(),
            bhttp::status::ok);
  HttpConnection download = connect();
  startDownload(download);

  const auto started = Clock::now();
  auto drained = drainInBackground(10s);
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_LT(Clock::now() - started, 1s) << "the idle connection waited for the download";
  EXPECT_TRUE(refusesNewConnections());

  readSlowly(download, 256 * kKiB, 5ms, [] { return false; });
  EXPECT_EQ(ended_, net::error::eof) << "the keep-alive connection closes after its answer";
  EXPECT_EQ(drained.get(), 0u);
  EXPECT_LT(Clock::now() - started, 10s);
  EXPECT_TRUE(body() == content_) << "received " << body().size() << " of " << content_.size();
}

TEST_F(DrainTest, CutsOffADownloadThatOutlastsTheGraceAndCountsIt) {
  HttpConnection download = connect();
  startDownload(download);
  auto drained = drainInBackground(300ms);
  readSlowly(download, 16 * kKiB, 10ms,
             [&] { return drained.wait_for(0s) == std::future_status::ready; });
  EXPECT_EQ(drained.get(), 1u);
  readSlowly(download, kKiB * kKiB, 0ms, [] { return false; });
  EXPECT_LT(body().size(), content_.size());
}

TEST_F(DrainTest, LetsAnUploadFinishAndCutsOffOneThatDoesNot) {
  const auto head = [](const std::string& name) {
    return "PUT /upload HTTP/1.1\r\nHost: x\r\nX-Name: " + name +
           "\r\nContent-Length: 2000\r\n\r\n";
  };
  HttpConnection finishing = connect();
  HttpConnection stalled = connect();
  finishing.sendRaw(head("finishing.bin") + std::string(1000, 'f'));
  stalled.sendRaw(head("stalled.bin") + std::string(1000, 's'));
  for (const auto until = Clock::now() + 2s;
       !fs::exists(root_ / "uploads" / "stalled.bin") && Clock::now() < until;) {
    std::this_thread::sleep_for(5ms);
  }

  // Long enough for the finishing upload on a loaded machine, shorter than the stall time-out.
  auto drained = drainInBackground(3s);
  ASSERT_TRUE(refusesNewConnections());
  finishing.sendRaw(std::string(1000, 'f'));
  EXPECT_EQ(finishing.read().result(), bhttp::status::created);
  EXPECT_TRUE(finishing.closedByServer());

  EXPECT_EQ(drained.get(), 1u);
  EXPECT_TRUE(stalled.closedByServer());
  EXPECT_EQ(contents(root_ / "uploads" / "finishing.bin"), std::string(2000, 'f'));
  ASSERT_TRUE(uploads_.waitFor([&] { return uploads_.aborted.size() == 1; }));
  EXPECT_EQ(uploads_.aborted.front().filename(), "stalled.bin");
  EXPECT_FALSE(fs::exists(root_ / "uploads" / "stalled.bin"));
}

}  // namespace
}  // namespace http::testing
