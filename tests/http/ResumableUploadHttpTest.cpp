// Resumable uploads below /upload/ over the real server: created with the checks of a plain
// upload, added to in pieces at the offset the server holds, and handed to the session once
// whole, as a plain upload is; broken pieces leave what was synced, and whoever asks about an
// upload must be the browser and session that made it.
#include "BalancerProcess.h"
#include "CuttingProxy.h"
#include "FileContents.h"
#include "NetdiskServer.h"
#include "NginxProxy.h"
#include "ProgramRun.h"
#include "ServeProcess.h"
#include "SmallFileSystem.h"

#include "ui/protocol/Protocol.h"

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::captionSet;
using testing_support::CuttingProxy;
using testing_support::HttpClient;
using testing_support::HttpReply;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
namespace bhttp = boost::beast::http;
namespace fs = std::filesystem;

std::string base64(const std::string& text) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) group |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) group |= static_cast<unsigned char>(text[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < text.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < text.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// A signed-in page and its resumable uploads, asked for as a tus client does.
struct Uploader {
  testing_support::NetdiskFixture& fixture;
  HttpClient client;
  NetdiskPage page = NetdiskServer::open(client);

  // `prefix`: the path the server is reached under (a reverse proxy's).
  Uploader(std::uint16_t port, testing_support::NetdiskFixture& f, const std::string& prefix = {})
      : fixture(f), client(port, "127.0.0.1", prefix) {
    NetdiskServer::signIn(client, page, "ann", "secret");
  }
  explicit Uploader(NetdiskServer& s) : Uploader(s.port(), s.fixture()) {}

  std::map<std::string, std::string> headers(const std::string& cookie) const {
    return {{"Cookie", cookie}, {"Tus-Resumable", "1.0.0"}};
  }
  HttpReply create(std::uint64_t length, const std::string& name = "piece.bin",
                   const std::string& body = {}) {
    auto h = headers(page.cookie);
    h["Upload-Length"] = std::to_string(length);
    h["Upload-Metadata"] = "filename " + base64(name) + ",sid " + base64(page.sid) + ",id " +
                           base64(std::to_string(page.id("upFile")));
    if (!body.empty()) h["Content-Type"] = "application/offset+octet-stream";
    return client.request(bhttp::verb::post, "/upload/", body, h);
  }
  // The upload's path from the answer to its creation.
  static std::string pathOf(const HttpReply& created) {
    return "/upload/" + created.header("location");
  }
  HttpReply patch(HttpClient& by, const std::string& path, std::uint64_t offset,
                  const std::string& body) {
    auto h = headers(page.cookie);
    h["Upload-Offset"] = std::to_string(offset);
    h["Content-Type"] = "application/offset+octet-stream";
    return by.request(bhttp::verb::patch, path, body, h);
  }
  HttpReply head(const std::string& path, const std::string& cookie = {}) {
    return client.request(bhttp::verb::head, path, {},
                          headers(cookie.empty() ? page.cookie : cookie));
  }
  // The bytes of the one entry titled `title`.
  std::string stored(const std::string& title) {
    auto rows = fixture.column("SELECT FType || '/' || FResName FROM tbFile WHERE FTitleName = '" +
                               title + "'");
    if (rows.size() != 1) return "(" + std::to_string(rows.size()) + " entries)";
    return testing_support::contents(fixture.root() / "files" / rows[0]);
  }
};

NetdiskServer& withAnn(NetdiskServer& server) {
  server.fixture().addUser("ann", "secret");
  return server;
}

TEST(ResumableUploadHttp, PiecesAtTheHeldOffsetMakeOneByteExactEntry) {
  NetdiskServer server;
  Uploader ann(withAnn(server));
  const auto offer = ann.client.request(bhttp::verb::options, "/upload/");
  EXPECT_EQ(offer.status, 204);
  EXPECT_EQ(offer.header("tus-version"), "1.0.0");
  EXPECT_EQ(offer.header("tus-extension"), "creation,creation-with-upload,termination,expiration");

  const std::string first(100000, 'a'), second = "the rest \x00\xff of it"s;
  const std::string name = "报告 1.bin";
  const auto created = ann.create(first.size() + second.size(), name);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.header("tus-resumable"), "1.0.0");
  EXPECT_FALSE(created.header("upload-expires").empty());
  const std::string location = created.header("location");
  EXPECT_EQ(location.size(), 32U) << "a relative reference: the id, below the creation's URL";
  const std::string path = Uploader::pathOf(created);

  auto state = ann.head(path);
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(state.header("upload-offset"), "0");
  EXPECT_EQ(state.header("upload-length"), std::to_string(first.size() + second.size()));
  EXPECT_EQ(state.header("cache-control"), "no-store");

  auto piece = ann.patch(ann.client, path, 0, first);
  EXPECT_EQ(piece.status, 204) << piece.body;
  EXPECT_EQ(piece.header("upload-offset"), std::to_string(first.size()));
  EXPECT_EQ(ann.head(path).header("upload-offset"), std::to_string(first.size()));

  for (std::uint64_t wrong : {std::uint64_t{0}, std::uint64_t{first.size() + 1}}) {
    auto refused = ann.patch(ann.client, path, wrong, second);
    EXPECT_EQ(refused.status, 409) << wrong;
    EXPECT_EQ(refused.header("upload-offset"), std::to_string(first.size()));
  }
  EXPECT_EQ(ann.head(path).header("upload-offset"), std::to_string(first.size()));

  auto last = ann.patch(ann.client, path, first.size(), second);
  ASSERT_EQ(last.status, 200) << last.body;
  const std::string token = ui::Json::parse(last.body).at("token");
  EXPECT_EQ(ann.head(path).status, 404) << "a handed-over upload is no longer there";
  EXPECT_EQ(ann.patch(ann.client, path, first.size() + second.size(), "more").status, 404);
  EXPECT_EQ(ann.patch(ann.client, path, first.size(), second).status, 404);
  auto answer = server.completeUpload(ann.client, ann.page, token);
  EXPECT_NE(captionSet(answer, ann.page.id("lbTopHint")).find("已成功上传"), std::string::npos);
  EXPECT_EQ(ann.stored(name), first + second);
  EXPECT_EQ(ann.patch(ann.client, path, first.size(), second).status, 404);
  EXPECT_EQ(ann.stored(name), first + second) << "nothing more came of a piece sent again";
}

TEST(ResumableUploadHttp, ABodyInTheCreationIsAddedAtOnce) {
  NetdiskServer server;
  Uploader ann(withAnn(server));
  const auto partly = ann.create(10, "partly.bin", "12345");
  ASSERT_EQ(partly.status, 201) << partly.body;
  EXPECT_EQ(partly.header("upload-offset"), "5");
  EXPECT_EQ(ann.head(Uploader::pathOf(partly)).header("upload-offset"), "5");

  const auto whole = ann.create(5, "whole.bin", "abcde");
  ASSERT_EQ(whole.status, 201) << whole.body;
  const std::string token = ui::Json::parse(whole.body).at("token");
  server.completeUpload(ann.client, ann.page, token);
  EXPECT_EQ(ann.stored("whole.bin"), "abcde");
}

TEST(ResumableUploadHttp, RefusalsBeforeAnyByte) {
  NetdiskServer server([](app::ServerConfig& config) { config.uploadSizeLimit = 1000; });
  Uploader ann(withAnn(server));
  EXPECT_EQ(ann.create(1001).status, 413) << "a declared length over the limit";
  EXPECT_EQ(ann.create(1000).status, 201);

  auto h = ann.headers(ann.page.cookie);
  h["Upload-Metadata"] = "filename " + base64("a.bin");
  EXPECT_EQ(ann.client.request(bhttp::verb::post, "/upload/", {}, h).status, 400)
      << "no Upload-Length";
  h.erase("Tus-Resumable");
  const auto oldClient = ann.client.request(bhttp::verb::post, "/upload/", {}, h);
  EXPECT_EQ(oldClient.status, 412);
  EXPECT_EQ(oldClient.header("tus-version"), "1.0.0");

  // Pieces the upload cannot take are refused before their body is read.
  const std::string path = Uploader::pathOf(ann.create(10));
  EXPECT_EQ(ann.patch(ann.client, path, 0, std::string(11, 'x')).status, 413) << "past the length";
  auto untyped = ann.headers(ann.page.cookie);
  untyped["Upload-Offset"] = "0";
  EXPECT_EQ(ann.client.request(bhttp::verb::patch, path, "12345", untyped).status, 415);
  EXPECT_EQ(ann.head(path).header("upload-offset"), "0");

  // A page nobody signed in on is refused as a plain upload is.
  HttpClient other(server.port());
  NetdiskPage stranger = server.open(other);
  auto theirs = ann.headers(stranger.cookie);
  theirs["Upload-Length"] = "10";
  theirs["Upload-Metadata"] = "filename " + base64("a.bin") + ",sid " + base64(stranger.sid) +
                              ",id " + base64(std::to_string(stranger.id("upFile")));
  EXPECT_EQ(other.request(bhttp::verb::post, "/upload/", {}, theirs).status, 403);
}

TEST(ResumableUploadHttp, OnlyTheBrowserThatMadeAnUploadReachesIt) {
  NetdiskServer server;
  Uploader ann(withAnn(server));
  const std::string path = Uploader::pathOf(ann.create(10));
  HttpClient other(server.port());
  const NetdiskPage stranger = server.open(other);
  EXPECT_EQ(ann.head(path, stranger.cookie).status, 403);
  auto patch = ann.headers(stranger.cookie);
  patch["Upload-Offset"] = "0";
  patch["Content-Type"] = "application/offset+octet-stream";
  EXPECT_EQ(other.request(bhttp::verb::patch, path, "12345", patch).status, 403);
  EXPECT_EQ(other.request(bhttp::verb::delete_, path, {}, ann.headers(stranger.cookie)).status,
            403);
  EXPECT_EQ(ann.head(path).header("upload-offset"), "0") << "nothing of theirs went in";

  EXPECT_EQ(ann.client.request(bhttp::verb::delete_, path, {}, ann.headers(ann.page.cookie)).status,
            204);
  EXPECT_EQ(ann.head(path).status, 404);
  EXPECT_EQ(ann.patch(ann.client, path, 0, "12345").status, 404);
  EXPECT_EQ(ann.head("/upload/0123456789abcdef0123456789abcdef").status, 404);
}

// What of a cut piece reached the server is kept: the upload resumes after it.
TEST(ResumableUploadHttp, APieceCutMidwayKeepsWhatArrivedAndTheUploadResumesAfterIt) {
  NetdiskServer server;
  Uploader ann(withAnn(server));
  constexpr std::size_t kLength = std::size_t{1} << 20;
  std::string body(kLength, 'x');
  for (std::size_t i = 0; i < kLength; ++i) body[i] = static_cast<char>('a' + i % 26);
  const std::string path = Uploader::pathOf(ann.create(kLength, "cut.bin"));
  ASSERT_EQ(ann.patch(ann.client, path, 0, body.substr(0, 1000)).status, 204);

  // The piece's connection is cut after its head and a quarter of the rest.
  constexpr std::uint64_t kCut = std::uint64_t{2000} + kLength / 4;
  CuttingProxy proxy(server.port(), {{kCut, {}, {}}});
  HttpClient viaProxy(proxy.port());
  try {
    ann.patch(viaProxy, path, 1000, body.substr(1000));
    ADD_FAILURE() << "the cut piece was answered";
  } catch (const std::exception&) {  // the cut reaches the client too
  }
  ASSERT_TRUE(proxy.waitForEnded(1, 5s));

  // Once the server has seen the cut, the offset stands after the bytes that reached it (all
  // but the piece's head, which is shorter than 1000 bytes).
  std::uint64_t offset = 1000;
  for (int i = 0; i < 200 && offset == 1000; ++i) {
    offset = std::stoull(ann.head(path).header("upload-offset"));
    if (offset == 1000) std::this_thread::sleep_for(10ms);
  }
  EXPECT_GT(offset, kCut);
  EXPECT_LT(offset, kCut + 1000);
  HttpReply resumed;
  for (int i = 0; i < 200; ++i) {
    resumed = ann.patch(ann.client, path, offset, body.substr(offset));
    if (resumed.status != 423) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(resumed.status, 200) << resumed.body;
  server.completeUpload(ann.client, ann.page, ui::Json::parse(resumed.body).at("token"));
  EXPECT_EQ(ann.stored("cut.bin"), body);
}

// A second piece while one is still coming is refused at once, and none of its bytes go in.
TEST(ResumableUploadHttp, ASecondPieceWhileOneIsComingIsRefused) {
  NetdiskServer server;
  Uploader ann(withAnn(server));
  const std::string first(200000, 'f'), other(200000, 'o');
  const std::string path = Uploader::pathOf(ann.create(first.size() + other.size(), "two.bin"));
  // The first piece stalls halfway for a while: the second comes meanwhile.
  const std::uint64_t stallAt = std::uint64_t{1000} + first.size() / 2;
  CuttingProxy proxy(server.port(), {{{}, stallAt, 400ms}});
  HttpClient viaProxy(proxy.port());
  HttpReply firstAnswer;
  std::thread slow([&] { firstAnswer = ann.patch(viaProxy, path, 0, first); });
  for (int i = 0; i < 200 && proxy.bytesToTarget() < stallAt; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(50ms);  // the server has read the first piece's head by now
  HttpClient fresh(server.port());
  const HttpReply refused = ann.patch(fresh, path, 0, other);
  slow.join();
  EXPECT_EQ(refused.status, 423);
  EXPECT_EQ(firstAnswer.status, 204) << firstAnswer.body;
  auto last = ann.patch(ann.client, path, first.size(), other);
  ASSERT_EQ(last.status, 200) << last.body;
  server.completeUpload(ann.client, ann.page, ui::Json::parse(last.body).at("token"));
  EXPECT_EQ(ann.stored("two.bin"), first + other);
}

// Leaving ends the session: its uploads go with it, files and all.
TEST(ResumableUploadHttp, AnUploadGoesWithItsSession) {
  NetdiskServer server;
  Uploader ann(withAnn(server));
  const std::string path = Uploader::pathOf(ann.create(10));
  ASSERT_EQ(ann.patch(ann.client, path, 0, "12345").status, 204);
  server.post(ann.client, ann.page,
              "[" + testing_support::event("click", ann.page.id("lbExit")) + "]");
  // The session ends once the exit's answer has gone, which the client may read first.
  unsigned status = 200;
  for (int i = 0; i < 200 && (status = ann.head(path).status) == 200; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(status, 403U) << "the session has ended";
  EXPECT_EQ(ann.head(path).status, 404) << "and its upload has gone";
  const fs::path cache = server.fixture().root() / "cache";
  bool empty = false;
  for (int i = 0; i < 200 && !(empty = testing_support::filesBelow(cache).empty()); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(empty) << "the partial file is removed";
}

// An upload nobody has named for the expiry goes, with its file.
TEST(ResumableUploadHttp, AnIdleUploadExpires) {
  NetdiskServer server([](app::ServerConfig& config) { config.uploadExpirySeconds = 1; });
  Uploader ann(withAnn(server));
  const std::string path = Uploader::pathOf(ann.create(10, "idle.bin"));
  ASSERT_EQ(ann.patch(ann.client, path, 0, "12345").status, 204);
  const fs::path cache = server.fixture().root() / "cache";
  ASSERT_EQ(testing_support::filesBelow(cache).size(), 1U);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(ann.head(path).status, 404);
  EXPECT_EQ(ann.patch(ann.client, path, 5, "67890").status, 404);
  EXPECT_TRUE(testing_support::filesBelow(cache).empty()) << "the partial file has gone";
  EXPECT_EQ(ann.stored("idle.bin"), "(0 entries)");
}

// The process killed between two pieces: the next start removes the partial file, and no entry
// comes of it.
TEST(ResumableUploadHttp, KilledBetweenTwoPiecesLeavesNothingAfterTheNextStart) {
  const fs::path program = testing_support::netdiskProgram();
  SKIP_UNLESS_PROGRAM_BUILT();
  testing_support::NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  const fs::path cache = fixture.root() / "cache";
  std::string path;
  {
    testing_support::ServeProcess first(program, fixture.root(), fixture.database());
    Uploader ann(first.port(), fixture);
    path = Uploader::pathOf(ann.create(10, "killed.bin"));
    ASSERT_EQ(ann.patch(ann.client, path, 0, "12345").status, 204);
    const auto left = testing_support::filesBelow(cache);
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(testing_support::contents(left[0]), "12345");
    first.kill();
  }
  ASSERT_EQ(testing_support::filesBelow(cache).size(), 1U) << "a killed process removes nothing";

  testing_support::ServeProcess second(program, fixture.root(), fixture.database());
  EXPECT_TRUE(testing_support::filesBelow(cache).empty());
  Uploader again(second.port(), fixture);
  EXPECT_EQ(again.head(path).status, 404);
  EXPECT_EQ(again.patch(again.client, path, 5, "67890").status, 404);
  EXPECT_EQ(again.stored("killed.bin"), "(0 entries)");
}

// The disk fills between two pieces: the second is refused 507 and leaves the offset where it
// was; once there is room again, the upload goes on from there.
TEST(ResumableUploadHttp, TheDiskFillingBetweenTwoPiecesIsAnsweredAndTheUploadGoesOnLater) {
  NetdiskServer server([](app::ServerConfig& config) { config.freeSpaceReserve = 0; });
  const fs::path cache = server.fixture().root() / "cache";
  testing_support::SmallFileSystem disk(cache, std::uint64_t{1024} * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  Uploader ann(withAnn(server));
  const std::string first(std::size_t{128} * 1024, 'a'), second(std::size_t{256} * 1024, 'b');
  const std::string path = Uploader::pathOf(ann.create(first.size() + second.size(), "full.bin"));
  ASSERT_EQ(ann.patch(ann.client, path, 0, first).status, 204);
  disk.fill(cache / "filler");  // someone else takes the room meanwhile

  HttpClient fresh(server.port());  // the refusal closes its connection
  const auto refused = ann.patch(fresh, path, first.size(), second);
  EXPECT_EQ(refused.status, 507);
  EXPECT_EQ(ui::Json::parse(refused.body).at("error"), "上传失败：磁盘空间不足");
  EXPECT_EQ(ann.head(path).header("upload-offset"), std::to_string(first.size()));

  fs::remove(cache / "filler");
  const auto last = ann.patch(ann.client, path, first.size(), second);
  ASSERT_EQ(last.status, 200) << last.body;
  server.completeUpload(ann.client, ann.page, ui::Json::parse(last.body).at("token"));
  EXPECT_EQ(ann.stored("full.bin"), first + second);
}

// Behind the sample site's nginx, under its prefix: a piece cut off between the client and nginx
// leaves on the server what nginx passed on as it came (it buffers no body), and the upload
// resumes after that through nginx.
TEST(ResumableUploadHttp, BehindTheSampleNginxACutPieceResumesAfterWhatArrived) {
  const fs::path program = testing_support::netdiskProgram();
  SKIP_UNLESS_PROGRAM_BUILT();
  if (!testing_support::NginxProxy::installed()) GTEST_SKIP() << "no nginx";
  testing_support::NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  testing_support::ServeProcess served(
      program, fixture.root(), fixture.database(),
      std::vector<std::string>{"--listen", "127.0.0.1", "--trusted-proxy", "127.0.0.1"});
  testing_support::NginxProxy nginx(served.port());
  Uploader ann(nginx.port(), fixture, "/disk");
  std::string body(std::size_t{4} * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) % 256);
  const auto created = ann.create(body.size(), "through.bin");
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string path = Uploader::pathOf(created);

  constexpr std::uint64_t kCut = std::uint64_t{1} << 20;
  CuttingProxy proxy(nginx.port(), {{kCut, {}, {}}});
  HttpClient viaProxy(proxy.port(), "127.0.0.1", "/disk");
  try {
    ann.patch(viaProxy, path, 0, body);
    ADD_FAILURE() << "the cut piece was answered";
  } catch (const std::exception&) {  // the cut reaches the client too
  }
  ASSERT_TRUE(proxy.waitForEnded(1, 5s));
  std::uint64_t offset = 0;
  for (int i = 0; i < 300 && offset == 0; ++i) {
    const auto state = ann.head(path);
    ASSERT_EQ(state.status, 200) << state.body;
    offset = std::stoull(state.header("upload-offset"));
    if (offset == 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_GT(offset, 0U) << "nginx passed on the piece's bytes as they came";
  EXPECT_LT(offset, kCut);
  HttpReply resumed;
  for (int i = 0; i < 300; ++i) {
    resumed = ann.patch(ann.client, path, offset, body.substr(offset));
    if (resumed.status != 423) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(resumed.status, 200) << resumed.body;
  NetdiskServer::completeUpload(ann.client, ann.page, ui::Json::parse(resumed.body).at("token"));
  EXPECT_TRUE(ann.stored("through.bin") == body) << "the stored file is the one sent";
}

// Two processes behind HAProxy with the sample's routing: each piece, on a connection of its
// own, reaches the process that holds the upload by the route cookie the page carries.
TEST(ResumableUploadHttp, BehindHaproxyEachPieceReachesTheProcessThatHoldsTheUpload) {
  const fs::path program = testing_support::netdiskProgram();
  SKIP_UNLESS_PROGRAM_BUILT();
  const auto haproxy = testing_support::BalancerProcess::program();
  if (!haproxy) GTEST_SKIP() << "no haproxy";
  testing_support::NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  std::vector<std::unique_ptr<testing_support::ServeProcess>> nodes;
  std::vector<testing_support::BalancerProcess::Node> routes;
  for (const std::string name : {"a", "b"}) {
    nodes.push_back(std::make_unique<testing_support::ServeProcess>(
        program, fixture.root(), fixture.database(), std::vector<std::string>{"--node", name}));
    routes.push_back({name, nodes.back()->port()});
  }
  testing_support::BalancerProcess balancer(*haproxy, fixture.root() / "balancer", routes);
  Uploader ann(balancer.port(), fixture);
  const std::string piece(100000, 'p');
  constexpr int kPieces = 6;
  const std::string path = Uploader::pathOf(ann.create(piece.size() * kPieces, "routed.bin"));
  HttpReply last;
  for (int i = 0; i < kPieces; ++i) {
    HttpClient fresh(balancer.port());  // a new connection: HAProxy chooses again
    last = ann.patch(fresh, path, piece.size() * i, piece);
    ASSERT_EQ(last.status, i + 1 < kPieces ? 204 : 200) << "piece " << i << ": " << last.body;
  }
  NetdiskServer::completeUpload(ann.client, ann.page, ui::Json::parse(last.body).at("token"));
  std::string whole;
  for (int i = 0; i < kPieces; ++i) whole += piece;
  EXPECT_EQ(ann.stored("routed.bin"), whole);
}

}  // namespace
