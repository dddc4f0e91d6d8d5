// The netdisk program when an upload's connection breaks midway, as a network cuts it: the
// partial file goes from cache/, no entry is made, and the next upload of the page works.
#include "CuttingProxy.h"
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "RawUpload.h"
#include "ServeProcess.h"

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::captionSet;
using testing_support::CuttingProxy;
using testing_support::filesBelow;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::RawUpload;
using testing_support::ServeProcess;
namespace fs = std::filesystem;

// Waits up to five seconds for the files below `folder` to be `expected`.
bool filesBecome(const fs::path& folder, const std::vector<std::uintmax_t>& expected) {
  for (int i = 0; i < 500; ++i) {
    std::vector<std::uintmax_t> sizes;
    for (const auto& file : filesBelow(folder)) sizes.push_back(fs::file_size(file));
    if (sizes == expected) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(BrokenUploadHttp, APlainUploadCutMidwayLeavesNoEntryAndNoPartialFile) {
  const fs::path program = testing_support::netdiskProgram();
  SKIP_UNLESS_PROGRAM_BUILT();
  NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  ServeProcess server(program, fixture.root(), fixture.database());
  HttpClient client(server.port());
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, "ann", "secret");

  constexpr std::uint64_t kLength = std::uint64_t{1} << 20;
  constexpr std::uint64_t kPart = std::uint64_t{256} << 10;
  const std::uint64_t head =
      testing_support::uploadHead(page, "cut.bin", kLength, "Expect: 100-continue\r\n").size();
  // The first connection through the proxy stalls after a quarter of the body, long enough to
  // see the partial file, and is cut after half of it; later ones pass whole.
  CuttingProxy proxy(server.port(), {{head + 2 * kPart, head + kPart, 500ms}});
  const fs::path cache = fixture.root() / "cache";
  {
    RawUpload upload(proxy.port(), page, "cut.bin", kLength);
    ASSERT_EQ(upload.read().result_int(), 100);
    std::thread body([&upload] {
      try {
        upload.sendRaw(std::string(kLength, 'c'));
      } catch (const boost::system::system_error&) {  // the cut reaches the client too
      }
    });
    EXPECT_TRUE(filesBecome(cache, {kPart})) << "the partial file lies in the session's cache";
    body.join();
    EXPECT_TRUE(upload.closedByServer());
  }
  ASSERT_TRUE(proxy.waitForEnded(1, 5s));
  EXPECT_EQ(proxy.bytesToTarget(), head + 2 * kPart);
  EXPECT_TRUE(filesBecome(cache, {})) << "the partial file is removed";
  EXPECT_TRUE(fixture.column("SELECT FResName FROM tbFile").empty());

  HttpClient viaProxy(proxy.port());
  const std::uint64_t before = proxy.bytesToTarget();
  const auto answer = NetdiskServer::upload(viaProxy, page, "whole.bin", std::string(kLength, 'w'));
  EXPECT_NE(captionSet(answer, page.id("lbTopHint")).find("已成功上传"), std::string::npos);
  EXPECT_EQ(fixture.column("SELECT FResName FROM tbFile").size(), 1U);
  // A whole upload costs its body and little more: the head, and the event that completes it.
  const std::uint64_t sent = proxy.bytesToTarget() - before;
  EXPECT_GE(sent, kLength);
  EXPECT_LE(static_cast<double>(sent), 1.02 * static_cast<double>(kLength));
}

}  // namespace
