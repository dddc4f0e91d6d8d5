// What the real server takes into cache/ and files/: nothing from a page nobody signed in on,
// nothing over the size limit or the free-space reserve, and, when the disk fills midway, an
// answer the upload dialog shows and no partial file; uploads that complete in the same
// millisecond are all stored.
#include "NetdiskServer.h"
#include "RawUpload.h"
#include "SmallFileSystem.h"

#include "catalogue/StoredNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using testing_support::captionSet;
using testing_support::filesBelow;
using testing_support::HttpClient;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::RawUpload;
namespace fs = std::filesystem;

// A JSON answer without "error" gives an empty string, while a body that is not JSON throws and
// fails the test.
std::string errorText(const RawUpload::Reply& reply) {
  return ui::Json::parse(reply.body()).value("error", "");
}

struct SignedIn {
  // Must stay first: the initialisers of client and page below use it. The server is only referred
  // to and has to outlive this object.
  NetdiskServer& server;
  HttpClient client{server.port()};
  NetdiskPage page = server.open(client);

  // The user must already have been added, with the password "secret".
  explicit SignedIn(NetdiskServer& s, const std::string& user = "ann") : server(s) {
    server.signIn(client, page, user, "secret");
  }
};

TEST(UploadLimitsHttp, PageWithNobodySignedInIsRefusedBeforeTheBody) {
  NetdiskServer server;
  HttpClient client(server.port());
  NetdiskPage page = server.open(client);
  // One MiB is announced and none of it sent, so the answer read next was decided on the head
  // alone.
  RawUpload upload(server.port(), page, "a.txt", 1 << 20);
  const auto reply = upload.read();
  EXPECT_EQ(reply.result_int(), 403) << "refused instead of 100 Continue";
  EXPECT_TRUE(upload.closedByServer());
  EXPECT_TRUE(filesBelow(server.fixture().root() / "cache").empty());
}

TEST(UploadLimitsHttp, SizeLimitAndFreeSpaceReserveAreTestedBeforeTheBody) {
  // The limit is inclusive: 1000 bytes pass, 1001 do not. With no limit set, the announced length
  // is still weighed against the free space, so the row of 1 TiB expects a disk with less than
  // that free. In the last row a single byte fails because of the reserve of 2^62 bytes.
  const struct {
    const char* what;
    std::optional<std::uint64_t> limit;
    std::uint64_t reserve;
    std::uint64_t length;
    int status;  // 100: the body is asked for
    std::string text;
  } cases[] = {
      {"at the limit", 1000, 0, 1000, 100, ""},
      {"one byte over the limit", 1000, 0, 1001, 413, "上传失败：文件过大（上限 1 KB）"},
      {"over a limit in GiB", std::uint64_t{4} << 30, 0, (std::uint64_t{4} << 30) + 1, 413,
       "上传失败：文件过大（上限 4 GiB）"},
      {"no limit", std::nullopt, 0, std::uint64_t{1} << 40, 507, "上传失败：磁盘空间不足"},
      {"a reserve no disk has", std::nullopt, std::uint64_t{1} << 62, 1, 507,
       "上传失败：磁盘空间不足"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The limits are given when a server is made, so each case has its own, with its own user and
    // page.
    NetdiskServer server([&](app::ServerConfig& config) {
      config.uploadSizeLimit = c.limit;
      config.freeSpaceReserve = c.reserve;
    });
    server.fixture().addUser("ann", "secret");
    SignedIn ann(server);
    RawUpload upload(server.port(), ann.page, "a.txt", c.length);
    const auto reply = upload.read();
    EXPECT_EQ(reply.result_int(), c.status);
    // In the case that is let through, the test stops at the 100 and never sends the body.
    if (c.status != 100) {
      EXPECT_EQ(errorText(reply), c.text);
      EXPECT_TRUE(upload.closedByServer());
    }
  }
}

// A name becomes the entry's title, shown on every page and in the log: only UTF-8 is taken.
TEST(UploadLimitsHttp, ANameThatIsNotUtf8IsRefusedBeforeTheBody) {
  NetdiskServer server;
  server.fixture().addUser("ann", "secret");
  SignedIn ann(server);
  // C2 85 is a control character but well-formed, so it passes. The others are not UTF-8: FF and
  // FE never occur in it, C0 AF is an overlong slash, E6 8A lacks its third byte, and ED A0 80
  // encodes a surrogate.
  const struct {
    const char* sent;  // percent-encoded, as the header carries it
    int status;
  } cases[] = {
      {"%E6%8A%A5%E5%91%8A.txt", 100}, {"nel%C2%85.txt", 100},  // well-formed: the log quotes it
      {"bad%FF%FE.txt", 400},          {"over%C0%AFlong.txt", 400},
      {"cut%E6%8A.txt", 400},          {"surrogate%ED%A0%80.txt", 400},
  };
  for (const auto& c : cases) {
    RawUpload upload(server.port(), ann.page, c.sent, 10);
    const auto reply = upload.read();
    EXPECT_EQ(reply.result_int(), c.status) << c.sent;
    if (c.status != 100) {
      EXPECT_EQ(errorText(reply), "上传失败：文件名编码无效") << c.sent;
      EXPECT_TRUE(upload.closedByServer());
    }
  }
}

TEST(UploadLimitsHttp, DiskFilledMidwayIsAnsweredAndLeavesNoPartialFile) {
  // With no reserve, the upload is not refused beforehand for leaving too little room on the 1 MiB
  // disk.
  NetdiskServer server([](app::ServerConfig& config) { config.freeSpaceReserve = 0; });
  const fs::path cache = server.fixture().root() / "cache";
  testing_support::SmallFileSystem disk(cache, std::uint64_t{1024} * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  server.fixture().addUser("ann", "secret");
  SignedIn ann(server);

  // 256 KiB fit while the disk is empty, so the server asks for the body; the room goes only after
  // that answer, and the failure has to come while the body is being written.
  RawUpload upload(server.port(), ann.page, "a.txt", std::uint64_t{256} * 1024);
  ASSERT_EQ(upload.read().result_int(), 100);
  disk.fill(cache / "filler");  // someone else takes the room meanwhile
  upload.sendRaw(std::string(std::size_t{256} * 1024, 'x'));
  const auto reply = upload.read();
  EXPECT_EQ(reply.result_int(), 507);
  EXPECT_EQ(errorText(reply), "上传失败：磁盘空间不足");
  EXPECT_TRUE(upload.closedByServer());
  // The filler alone may remain, so the part already received has been deleted.
  EXPECT_EQ(filesBelow(cache), std::vector<fs::path>{cache / "filler"});

  fs::remove(cache / "filler");
  // The same page uploads again, which shows that the failure left neither the session nor the
  // cache unusable.
  auto answer = server.upload(ann.client, ann.page, "a.txt", "once there is room");
  EXPECT_NE(captionSet(answer, ann.page.id("lbTopHint")).find("已成功上传"), std::string::npos);
}

TEST(UploadLimitsHttp, UploadsCompletedInOneMillisecondAreAllStored) {
  NetdiskServer server;
  const auto instant = std::chrono::system_clock::now();
  // The server's clock stands still, so all uploads ask for a name made from the same millisecond.
  server.fixture().serverModule().setClock([instant] { return instant; });
  constexpr int kUploads = 50;
  std::vector<std::unique_ptr<SignedIn>> pages;
  for (int i = 0; i < kUploads; ++i) {
    const std::string user = std::string("u").append(std::to_string(i));
    server.fixture().addUser(user, "secret");
    pages.push_back(std::make_unique<SignedIn>(server, user));
  }
  // Sized in advance: each thread writes only its own element, so no lock is needed and nothing is
  // moved meanwhile.
  std::vector<std::string> banners(kUploads);
  std::latch start(kUploads);
  std::vector<std::jthread> uploaders;
  uploaders.reserve(kUploads);
  for (int i = 0; i < kUploads; ++i) {
    uploaders.emplace_back([&, i] {
      SignedIn& p = *pages[i];
      std::string token;
      // The exception has to be caught here. Leaving the thread it would end the program, and
      // skipping the latch would keep the other threads waiting for ever.
      try {
        token = server.put(p.client, p.page, "same.txt", "upload " + std::to_string(i));
      } catch (const std::exception& e) {
        banners[i] = e.what();
      }
      start.arrive_and_wait();  // then all complete at once
      if (token.empty()) return;
      try {
        banners[i] =
            captionSet(server.completeUpload(p.client, p.page, token), p.page.id("lbTopHint"));
      } catch (const std::exception& e) {
        banners[i] = e.what();
      }
    });
  }
  // Destroying the jthreads joins them, so everything below reads finished results.
  uploaders.clear();

  std::set<std::string> expected;
  for (int ms = 0; ms < kUploads; ++ms) {
    // A name already taken moves on to the next millisecond, so 50 uploads at one instant fill
    // exactly the names from +0 ms to +49 ms, without a gap. A lost or overwritten file would
    // leave a name out.
    expected.insert(catalogue::storedName(instant + std::chrono::milliseconds(ms), ".txt"));
  }
  const auto names = server.fixture().column("SELECT FResName FROM tbFile");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  for (const auto& banner : banners)
    EXPECT_NE(banner.find("已成功上传"), std::string::npos) << banner;
}

}  // namespace
