// The netdisk program killed with SIGKILL in the middle of an upload and started again on the
// same root: what the dead process left in cache/ and temp/ is gone, files/ is untouched, and
// uploads work again. Killed in the middle of a delete or a replacement: no entry is left
// without its stored file.
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "RawUpload.h"
#include "ServeProcess.h"

#include "store/Transaction.h"
#include "store/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::captionSet;
using testing_support::componentId;
using testing_support::event;
using testing_support::filesBelow;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::RawUpload;
using testing_support::ServeProcess;
namespace fs = std::filesystem;

TEST(CrashRestartHttp, KilledMidUploadLeavesNothingAfterTheNextStart) {
  const fs::path program = testing_support::netdiskProgram();
  SKIP_UNLESS_PROGRAM_BUILT();
  NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  fs::create_directories(fixture.root() / "files" / "doc");
  std::ofstream(fixture.root() / "files" / "doc" / "20200101000000000.txt") << "kept";
  std::ofstream(fixture.root() / "temp" / "scratch") << "rubbish";

  ServeProcess first(program, fixture.root(), fixture.database());
  HttpClient client(first.port());
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, "ann", "secret");
  RawUpload upload(first.port(), page, "half.bin", std::uint64_t{2} * 1024 * 1024);
  ASSERT_EQ(upload.read().result_int(), 100);
  const std::string half(std::size_t{1024} * 1024, 'h');
  upload.sendRaw(half);
  const fs::path cache = fixture.root() / "cache";
  for (int i = 0; i < 500; ++i) {
    auto files = filesBelow(cache);
    if (files.size() == 1 && fs::file_size(files[0]) == half.size()) break;
    std::this_thread::sleep_for(10ms);
  }
  auto left = filesBelow(cache);
  ASSERT_EQ(left.size(), 1U) << "the partial upload lies in the session's cache folder";
  ASSERT_EQ(fs::file_size(left[0]), half.size());
  first.kill();
  ASSERT_TRUE(fs::exists(left[0])) << "a killed process removes nothing";

  ServeProcess second(program, fixture.root(), fixture.database());
  EXPECT_TRUE(fs::is_empty(cache));
  EXPECT_TRUE(fs::is_empty(fixture.root() / "temp"));
  EXPECT_EQ(filesBelow(fixture.root() / "files"),
            std::vector<fs::path>{fixture.root() / "files" / "doc" / "20200101000000000.txt"});

  HttpClient again(second.port());
  NetdiskPage next = NetdiskServer::open(again);
  NetdiskServer::signIn(again, next, "ann", "secret");
  auto answer = NetdiskServer::upload(again, next, "whole.txt", "after the restart");
  EXPECT_NE(captionSet(answer, next.id("lbTopHint")).find("已成功上传"), std::string::npos);
}

// A delete or a replacement, asked and waiting for its Yes: how to ask, and the stored files
// there are once its first step is done.
struct PendingChange {
  const char* name;
  std::function<ui::Json(HttpClient&, NetdiskPage&)> ask;
  std::size_t filesAfterFirstStep;

  friend std::ostream& operator<<(std::ostream& out, const PendingChange& change) {
    return out << change.name;
  }
};

class KilledMidChange : public testing::TestWithParam<PendingChange> {};

// The catalogue's write lock held as a long write of another process holds it, so the server's
// next write of tbFile waits (for its busy time-out) while the test kills it. The step before
// that write has run by then: the kill falls between the two.
TEST_P(KilledMidChange, LeavesNoEntryWithoutItsFile) {
  const fs::path program = testing_support::netdiskProgram();
  SKIP_UNLESS_PROGRAM_BUILT();
  NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  ServeProcess server(program, fixture.root(), fixture.database());
  HttpClient client(server.port());
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, "ann", "secret");
  NetdiskServer::upload(client, page, "a.txt", "abc");
  const std::uint32_t box = componentId(GetParam().ask(client, page), "MessageBox");
  ASSERT_NE(box, 0U);

  auto lock = store::openSqlite(fixture.database());
  std::optional<store::Transaction> writing(std::in_place, *lock);
  std::atomic<bool> answered = false;
  std::thread yes([port = server.port(), page, box, &answered]() mutable {
    HttpClient answering(port);
    try {
      NetdiskServer::post(answering, page, "[" + event("answer", box, R"(,"button":"Yes")") + "]");
      answered = true;
    } catch (const std::exception&) {  // the server is killed before it answers
    }
  });
  const fs::path files = fixture.root() / "files";
  for (int i = 0; i < 50 && filesBelow(files).size() != GetParam().filesAfterFirstStep; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);
  server.kill();
  yes.join();
  writing.reset();
  ASSERT_FALSE(answered) << "the kill falls while the answer waits on the store";

  testing_support::ProgramOutput check = testing_support::runNetdisk(
      {"check", "--db", fixture.database().string(), "--root", fixture.root().string()});
  for (const std::string& line : check.outLines()) {
    EXPECT_EQ(line.rfind("missing file", 0), std::string::npos) << line;
  }
  EXPECT_EQ(check.err.find("error"), std::string::npos) << check.err;
}

INSTANTIATE_TEST_SUITE_P(
    DeleteAndReplace, KilledMidChange,
    testing::Values(PendingChange{"Delete",
                                  [](HttpClient& client, NetdiskPage& page) {
                                    return NetdiskServer::post(
                                        client, page,
                                        "[" + event("click", page.id("btnDel")) + "]");
                                  },
                                  0},
                    PendingChange{"Replace",
                                  [](HttpClient& client, NetdiskPage& page) {
                                    return NetdiskServer::upload(client, page, "a.txt", "xyz");
                                  },
                                  2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
