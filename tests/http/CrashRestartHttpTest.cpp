// The netdisk program killed with SIGKILL in the middle of an upload and started again on the
// same root: what the dead process left in cache/ and temp/ is gone, files/ is untouched, and
// uploads work again.
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "RawUpload.h"
#include "ServeProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::captionSet;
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

}  // namespace
