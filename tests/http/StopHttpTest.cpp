// The netdisk program told to stop by a signal: SIGHUP leaves it serving; SIGTERM lets it
// drain for --drain-seconds, cut off what still runs, say so and exit.
#include "FileContents.h"
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "RawUpload.h"
#include "ServeProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::contents;
using testing_support::filesBelow;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::RawUpload;
using testing_support::ServeProcess;
namespace fs = std::filesystem;

// The stop line of a log, from its event on (its time stamp differs every run), or the whole
// log when it has none.
std::string stopLine(const std::string& log) {
  // For a line such as "<time> event=stop message=... drained_s=0" the result starts at
  // "event=stop". Returning the whole log when there is none makes a failed comparison show what
  // was logged instead.
  const auto at = log.find("event=stop ");
  if (at == std::string::npos) return log;
  // If the line has no end yet, find gives npos; the count is then larger than the rest of the
  // log, and substr stops at its end.
  return log.substr(at, log.find('\n', at) - at);
}

class StopHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_PROGRAM_BUILT();
    fixture_.addUser("ann", "secret");
  }

  // Signs in and starts an upload of which half arrives; returns once its file holds that half.
  void startUpload(std::uint16_t port) {
    HttpClient client(port);
    NetdiskPage page = NetdiskServer::open(client);
    NetdiskServer::signIn(client, page, "ann", "secret");
    // The head announces 2 MiB and only 1 MiB is ever sent, so the transfer cannot finish by
    // itself and is still running when the signal comes.
    upload_ = std::make_unique<RawUpload>(port, page, "half.bin", std::uint64_t{2} * 1024 * 1024);
    // The server's 100 Continue has to be read before the body goes out; it shows that the upload
    // was accepted.
    ASSERT_EQ(upload_->read().result_int(), 100);
    upload_->sendRaw(std::string(std::size_t{1024} * 1024, 'h'));
    // Sending returns before the server has written the bytes, so the file is polled for up to 5
    // s. A signal sent earlier could find no transfer to cut off.
    for (const auto until = Clock::now() + 5s; !halfArrived() && Clock::now() < until;) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(halfArrived());
  }

  bool halfArrived() const {
    // The size is read only when there is exactly one file, so an empty cache gives false and not
    // an index out of range.
    const auto files = filesBelow(cache_);
    return files.size() == 1 && fs::file_size(files[0]) == std::size_t{1024} * 1024;
  }

  const fs::path program_ = testing_support::netdiskProgram();
  NetdiskFixture fixture_;
  // Both paths are built from fixture_, which must stay declared before them.
  const fs::path errorLog_ = fixture_.root() / "serve.err";
  const fs::path cache_ = fixture_.root() / "cache";
  // Held by the fixture so that the connection stays open after startUpload returns; closing it
  // would end the transfer before the drain.
  std::unique_ptr<RawUpload> upload_;
};

TEST_F(StopHttp, EndsAtOnceWhenNothingRuns) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {}, errorLog_);
  served.signal(SIGINT);
  EXPECT_EQ(served.waitForExit(5s), 0);
  EXPECT_EQ(stopLine(contents(errorLog_)),
            "event=stop message=\"netdisk: stopped\" cut_off=0 drained_s=0");
}

TEST_F(StopHttp, IgnoresSighupAndCutsOffAnUploadThatOutlastsTheDrain) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {"--drain-seconds", "1"},
                      errorLog_);
  served.signal(SIGHUP);
  // No exit status after 200 ms means that the program is still running.
  EXPECT_EQ(served.waitForExit(200ms), std::nullopt) << "SIGHUP ended the program";
  HttpClient client(served.port());
  EXPECT_EQ(client.get("/healthz").status, 200);

  // A fatal failure inside startUpload only leaves that function; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(startUpload(served.port()));

  // Taken before the signal is sent, so the measured time can't come out shorter than the drain
  // itself.
  const auto signalled = Clock::now();
  served.signal(SIGTERM);
  EXPECT_EQ(served.waitForExit(10s), 0);
  EXPECT_GE(Clock::now() - signalled, 1s) << "the upload had its drain time";
  const std::string log = contents(errorLog_);
  EXPECT_NE(log.find(" level=warn event=transfer_cut_off client=127.0.0.1 method=PUT "
                     "path=/upload\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(stopLine(log),
            "event=stop message=\"netdisk: stopped; 1 transfer cut off after 1 s\" cut_off=1 "
            "drained_s=1");
  EXPECT_TRUE(upload_->closedByServer());
  EXPECT_TRUE(filesBelow(cache_).empty()) << "the partial upload is removed";
}

TEST_F(StopHttp, ASecondSignalEndsTheDrainAtOnce) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {"--drain-seconds", "60"},
                      errorLog_);
  ASSERT_NO_FATAL_FAILURE(startUpload(served.port()));
  served.signal(SIGTERM);
  // The 300 ms show that the first signal began a drain. With 60 s allowed, an exit within the
  // next 5 s can come only from the second signal, and the log gives the short drain as 0 s.
  EXPECT_EQ(served.waitForExit(300ms), std::nullopt) << "the upload had no drain time";
  served.signal(SIGINT);
  EXPECT_EQ(served.waitForExit(5s), 0);
  EXPECT_EQ(stopLine(contents(errorLog_)),
            "event=stop message=\"netdisk: stopped; 1 transfer cut off after 0 s\" cut_off=1 "
            "drained_s=0");
}

}  // namespace
