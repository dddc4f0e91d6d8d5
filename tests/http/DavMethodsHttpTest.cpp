// What the WebDAV clients of the test command do not try: PROPFIND's refusals and properties,
// bodies that are not what they say, the owners under 公共资源 whose names cannot be a file
// name, video-on-demand shortcuts, and a PUT refused before its body.
#include "DavClient.h"
#include "HttpConnection.h"
#include "NetdiskServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::DavClient;
using testing_support::davTarget;
using testing_support::HttpConnection;
using testing_support::NetdiskServer;
namespace fs = std::filesystem;
namespace bhttp = boost::beast::http;

// Sends single WebDAV requests as ann and checks statuses, headers and pieces of the XML by plain
// text search. The fixture takes a function that adjusts the server's configuration, and
// DavPutLimitsTest uses it to run the same setup with a small upload limit. Ordinary requests go
// through DavClient; the limit tests write raw bytes on an HttpConnection, because they must
// decide which part of a request is sent and how its body is framed. addShared puts other owners'
// entries straight into the fixture.
constexpr std::string_view kOwn = "我的文件";
constexpr std::string_view kShared = "公共资源";
constexpr std::string_view kDocuments = "文档";

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DavMethodsTest : public ::testing::Test {
 protected:
  // The change comes in as a function because server_ is built in the initialiser list; the body
  // of a derived constructor would run too late to alter its configuration.
  explicit DavMethodsTest(const std::function<void(app::ServerConfig&)>& adjust = {})
      : server_(adjust) {
    server_.fixture().addUser("ann", "secret");
  }

  std::int64_t addShared(const std::string& owner, const std::string& title) {
    fs::create_directories(server_.fixture().root() / "files" / "doc");
    // The counter completes a 17-digit name, 20240101000000001.txt for the first call, and keeps
    // that length for up to nine calls in a test.
    const std::string stored = "2024010100000000" + std::to_string(++files_) + ".txt";
    // The file's content is its owner's name, so a GET shows whose entry was reached.
    std::ofstream(server_.fixture().root() / "files" / "doc" / stored) << owner;
    return server_.fixture().addEntry(
        {.title = title, .resName = stored, .size = std::to_string(owner.size()), .owner = owner});
  }

  NetdiskServer server_;
  DavClient ann_{server_.port(), "ann", "secret"};
  int files_ = 0;
};

TEST_F(DavMethodsTest, PropfindAnswersDepthZeroAndOneAndRefusesInfinity) {
  const std::string docs = davTarget({kOwn, kDocuments}, true);
  // The empty string stands for a request without a Depth header, which is treated like infinity
  // and refused too.
  for (const char* depth : {"infinity", ""}) {
    const auto reply = ann_.request(bhttp::verb::propfind, docs, {},
                                    depth[0] ? std::map<std::string, std::string>{{"Depth", depth}}
                                             : std::map<std::string, std::string>{});
    EXPECT_EQ(reply.status, 403) << depth;
    EXPECT_TRUE(holds(reply.body, "propfind-finite-depth")) << reply.body;
  }
  ASSERT_EQ(ann_.put(davTarget({kOwn, kDocuments, "a.txt"}), "12345").status, 201);
  const auto one = ann_.propfind(docs, "1");
  ASSERT_EQ(one.status, 207);
  EXPECT_TRUE(holds(one.body, "<D:getcontentlength>5</D:getcontentlength>")) << one.body;
  EXPECT_TRUE(holds(one.body, "<N:shared>0</N:shared>"));
  const auto etag = ann_.get(davTarget({kOwn, kDocuments, "a.txt"})).header("etag");
  // A client may compare the ETag from a listing with the one from a download, so the two must be
  // the same text.
  EXPECT_TRUE(holds(one.body, "<D:getetag>" + etag + "</D:getetag>")) << "GET's own ETag";
  // Depth 0 describes the folder without its entries.
  EXPECT_FALSE(holds(ann_.propfind(docs, "0").body, "a.txt"));

  const auto quota = ann_.request(bhttp::verb::propfind, docs,
                                  "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:quota-used-bytes/>"
                                  "<D:quota-available-bytes/><D:nothing/></D:prop></D:propfind>",
                                  {{"Depth", "0"}});
  // The five bytes are those of a.txt, ann's one file.
  EXPECT_TRUE(holds(quota.body, "<D:quota-used-bytes>5</D:quota-used-bytes>")) << quota.body;
  EXPECT_TRUE(holds(quota.body, "<D:quota-available-bytes>"));
  // An unknown property does not fail the request: it comes back empty in a group of its own with
  // status 404.
  EXPECT_TRUE(holds(quota.body, "<D:nothing/></D:prop><D:status>HTTP/1.1 404 Not Found"));
}

TEST_F(DavMethodsTest, BodiesThatAreNoneOfWhatTheySayAreRefused) {
  const std::string docs = davTarget({kOwn, kDocuments}, true);
  // In order: an element left open, a document type that declares an entity, a long run of '<', a
  // root that is not propfind, and an ordinary request behind 1,048,576 blanks. The last is
  // refused for its size alone, so it gets 413 where the others get 400.
  const std::pair<std::string, int> bodies[] = {
      {"<D:propfind xmlns:D=\"DAV:\">", 400},
      {"<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><D:propfind "
       "xmlns:D=\"DAV:\"><D:allprop/></D:propfind>",
       400},
      {"<D:propfind xmlns:D=\"DAV:\"><D:prop>" + std::string(200, ' ') + std::string(70, '<') +
           "</D:prop></D:propfind>",
       400},
      {"<x/>", 400},
      {std::string(1 << 20, ' ') + "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>", 413},
  };
  for (const auto& [body, status] : bodies) {
    // On a failure the first 80 characters are enough to tell which body it was; the last one is
    // over a megabyte.
    EXPECT_EQ(ann_.request(bhttp::verb::propfind, docs, body, {{"Depth", "0"}}).status, status)
        << body.substr(0, 80);
  }
  // MKCOL defines no meaning for this body, so it is refused by its type and no folder is made.
  EXPECT_EQ(ann_.request(bhttp::verb::mkcol, davTarget({kOwn, kDocuments, "x"}), "<a/>",
                         {{"Content-Type", "application/xml"}})
                .status,
            415);
}

// Owners whose names cannot be a path segment, or differ only in letter case, are each
// reachable under one name, and two owners never share one.
TEST_F(DavMethodsTest, OwnersWhoseNamesAreNoFileNamesAreReachable) {
  addShared("a/b", "slash.txt");
  addShared("..", "dots.txt");
  addShared("Cat", "upper.txt");
  addShared("cat", "lower.txt");
  const auto owners = ann_.propfind(davTarget({kShared, kDocuments}, true));
  ASSERT_EQ(owners.status, 207);
  // The folder's name is the escaped text a%2Fb itself, so it contains no slash and stays one path
  // segment; the owner called .. gets %2E%2E for the same reason.
  const std::string slashed = davTarget({kShared, kDocuments, "a%2Fb"}, true);
  const std::string dotted = davTarget({kShared, kDocuments, "%2E%2E"}, true);
  EXPECT_TRUE(holds(owners.body, slashed)) << owners.body;
  EXPECT_TRUE(holds(owners.body, dotted)) << owners.body;
  // Cat and cat appear as one folder, listed under the first spelling.
  EXPECT_TRUE(holds(owners.body, davTarget({kShared, kDocuments, "Cat"}, true)));
  EXPECT_FALSE(holds(owners.body, davTarget({kShared, kDocuments, "cat"}, true)));
  EXPECT_EQ(ann_.get(slashed + "slash.txt").body, "a/b");
  EXPECT_EQ(ann_.get(dotted + "dots.txt").body, "..");
  // A third spelling opens that folder too, and it holds the entries of both owners.
  const auto cats = ann_.propfind(davTarget({kShared, kDocuments, "cAT"}, true));
  EXPECT_TRUE(holds(cats.body, "upper.txt") && holds(cats.body, "lower.txt")) << cats.body;
  // Unescaped, a/b is two segments, and there is no owner called a.
  EXPECT_EQ(ann_.get(davTarget({kShared, kDocuments, "a"}, true) + "b/slash.txt").status, 404);
}

TEST_F(DavMethodsTest, AVideoOnDemandEntryIsAReadOnlyShortcut) {
  // The stored address has a line break in it, which would start a second key in the shortcut file
  // if it were written out as it stands.
  server_.fixture().addEntry({.title = "lecture",
                              .playUrl = "mms://media/video/lecture.wmv\r\nIconFile=x",
                              .type = "video",
                              .shared = false,
                              .owner = "ann"});
  const std::string shortcut = davTarget({kOwn, "视频", "lecture.url"});
  const auto got = ann_.get(shortcut);
  ASSERT_EQ(got.status, 200);
  // The CR and LF are dropped, so what followed them stays on the URL line: lecture.wmv and
  // IconFile=x run together.
  EXPECT_EQ(got.body, "[InternetShortcut]\r\nURL=mms://media/video/lecture.wmvIconFile=x\r\n");
  // The shortcut is made from the row and cannot be written to, but it can be deleted like other
  // entries.
  EXPECT_EQ(ann_.put(shortcut, "[InternetShortcut]\r\nURL=http://elsewhere/\r\n").status, 403);
  EXPECT_EQ(ann_.request(bhttp::verb::delete_, shortcut).status, 204);
  EXPECT_EQ(ann_.get(shortcut).status, 404);
}

TEST_F(DavMethodsTest, APutAtTheOwnFolderGoesWhereTheExtensionRuleSays) {
  const auto put = ann_.put(davTarget({kOwn, "photo.JPG"}), "pixels");
  ASSERT_EQ(put.status, 201);
  // The client asked for one place and the entry went to another, so the Location header has to
  // say where it is.
  EXPECT_EQ(put.header("location"), davTarget({kOwn, "图片", "photo.JPG"}));
  EXPECT_EQ(ann_.get(davTarget({kOwn, "图片", "photo.JPG"})).body, "pixels");
  // 204 shows that photo.jpg was matched to the stored photo.JPG without regard to case, through
  // the same extension rule, and replaced it.
  EXPECT_EQ(ann_.put(davTarget({kOwn, "photo.jpg"}), "other pixels").status, 204);
  EXPECT_EQ(ann_.get(davTarget({kOwn, "图片", "photo.JPG"})).body, "other pixels");
  // The categories are fixed: none can be added beside them and none removed.
  EXPECT_EQ(ann_.request(bhttp::verb::mkcol, davTarget({kOwn, "新"})).status, 403);
  EXPECT_EQ(ann_.request(bhttp::verb::delete_, davTarget({kOwn, "图片"}, true)).status, 403);
}

// A destination that holds the source would go with it when it is replaced: refused, nothing
// lost. Folders move across categories with what lies in them.
TEST_F(DavMethodsTest, CopyAndMoveKeepWhatTheyWouldOtherwiseLose) {
  const std::string folder = davTarget({kOwn, kDocuments, "f"}, true);
  ASSERT_EQ(ann_.request(bhttp::verb::mkcol, folder).status, 201);
  ASSERT_EQ(ann_.put(folder + "a.txt", "kept").status, 201);
  // The destination is the folder that holds the source, so clearing it first would delete the
  // file about to be moved or copied.
  for (const bhttp::verb verb : {bhttp::verb::move, bhttp::verb::copy}) {
    EXPECT_EQ(ann_.request(verb, folder + "a.txt", {}, {{"Destination", folder}}).status, 403);
  }
  // A folder cannot be moved into itself either.
  EXPECT_EQ(ann_.request(bhttp::verb::move, folder, {},
                         {{"Destination", davTarget({kOwn, kDocuments, "f", "g"}, true)}})
                .status,
            403);
  EXPECT_EQ(ann_.get(folder + "a.txt").body, "kept");
  const std::string moved = davTarget({kOwn, "其它", "f"}, true);
  ASSERT_EQ(ann_.request(bhttp::verb::move, folder, {}, {{"Destination", moved}}).status, 201);
  EXPECT_EQ(ann_.get(moved + "a.txt").body, "kept");
  // The type of the file inside has changed along with its folder; a row still marked as a
  // document would no longer fit the place it is in.
  EXPECT_EQ(server_.fixture().column("SELECT FType FROM tbFile WHERE FTitleName = 'a.txt'"),
            std::vector<std::string>{"other"});
}

class DavPutLimitsTest : public DavMethodsTest {
 protected:
  // A limit of 1000 bytes lets the tests stand right at the edge with small bodies.
  DavPutLimitsTest()
      : DavMethodsTest([](app::ServerConfig& config) { config.uploadSizeLimit = 1000; }) {}
};

// The refusal comes before the body: the client that announced too much hears it at once,
// without sending a byte of it.
TEST_F(DavPutLimitsTest, APutPastTheLimitIsRefusedBeforeItsBody) {
  HttpConnection connection(server_.port());
  // The header announces 1,000,000 bytes and none follow. A server that waited for the body would
  // never send the reply that is read next.
  connection.sendRaw("PUT " + davTarget({kOwn, kDocuments, "big.bin"}) +
                     " HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                     testing_support::basicCredentials("ann", "secret") +
                     "\r\nContent-Length: 1000000\r\n\r\n");
  EXPECT_EQ(connection.read().result_int(), 413);
  // Exactly 1000 bytes still pass, so the limit itself is allowed.
  EXPECT_EQ(ann_.put(davTarget({kOwn, kDocuments, "small.bin"}), std::string(1000, 'x')).status,
            201);
}

// A chunked body, as macOS Finder sends one, is taken; one that passes the limit as it comes is
// cut off with 413 and leaves no entry.
TEST_F(DavPutLimitsTest, AChunkedPutIsTakenAndCutOffPastTheLimit) {
  auto chunked = [this](const std::string& name, std::size_t chunks) {
    // Each call has its own connection, since a body cut off part way can leave unread bytes
    // behind on the old one.
    HttpConnection connection(server_.port());
    std::string request = "PUT " + davTarget({kOwn, kDocuments, name}) +
                          " HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                          testing_support::basicCredentials("ann", "secret") +
                          "\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are written in hexadecimal: 64 means 100 bytes. Ten chunks make 1000, just the
    // limit, and eleven make 1100.
    for (std::size_t i = 0; i < chunks; ++i) request += "64\r\n" + std::string(100, 'c') + "\r\n";
    // The chunk of size 0 ends the body. No length is announced anywhere, so the server has to
    // count as the chunks arrive.
    connection.sendRaw(request + "0\r\n\r\n");
    return connection.read().result_int();
  };
  EXPECT_EQ(chunked("fits.bin", 10), 201);
  EXPECT_EQ(ann_.get(davTarget({kOwn, kDocuments, "fits.bin"})).body, std::string(1000, 'c'));
  EXPECT_EQ(chunked("too big.bin", 11), 413);
  // The part that had arrived before the cut is not left behind as an entry.
  EXPECT_EQ(ann_.get(davTarget({kOwn, kDocuments, "too big.bin"})).status, 404);
}

}  // namespace
