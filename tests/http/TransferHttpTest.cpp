// Uploads and downloads through the real net disk server: a body far larger than memory, Range
// answers, who may fetch a stored file, and stored pages sent only for saving.
#include "HttpConnection.h"
#include "NetdiskServer.h"
#include "RawUpload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <stop_token>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testing_support::captionSet;
using testing_support::event;
using testing_support::HttpClient;
using testing_support::HttpConnection;
using testing_support::HttpReply;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::uploadHead;
namespace fs = std::filesystem;
namespace bhttp = boost::beast::http;

// The 64-bit type carries over into the products below: 5 GiB is 5,368,709,120, which does not fit
// in 32 bits.
constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;
constexpr std::int64_t kFiveGiB = kMiB * 1024 * 5;

// The resident memory of this process, in bytes; the server runs in it.
std::int64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The line reads like "VmRSS:   20480 kB". Dropping the six characters of the label leaves a
    // number that stoll reads past the blanks and up to the unit; times 1024, that example gives
    // 20,971,520 bytes.
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  }
  throw std::runtime_error("no VmRSS in /proc/self/status");
}

// Samples the resident memory until stopped and tells how far it rose above where it started.
class ResidentGrowth {
 public:
  // The members are initialised in the order of their declaration, so baseline_ and peak_ hold
  // their values before the sampling thread starts to use them.
  ResidentGrowth()
      : baseline_(residentBytes()), peak_(baseline_), sampler_([this](std::stop_token stop) {
          while (!stop.stop_requested()) {
            std::int64_t now = residentBytes();
            // Only this thread writes peak_ once it runs, so a separate compare and store loses no
            // update. A rise shorter than the 10 ms between samples can go unseen.
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(10ms);
          }
        }) {}

  // Joining first makes the peak final before it is read. It may be called once: a second join on
  // the finished thread would throw.
  std::int64_t stop() {
    sampler_.request_stop();
    sampler_.join();
    return peak_ - baseline_;
  }

 private:
  std::int64_t baseline_;
  std::atomic<std::int64_t> peak_;
  // Declared last and so destroyed first: if a test leaves early without stop(), the jthread asks
  // the loop to end and joins it while peak_ still exists.
  std::jthread sampler_;
};

// A file of `size` bytes that takes no room on disk but for `head` and `tail` at its two ends.
void makeSparseFile(const fs::path& path, std::int64_t size, const std::string& head,
                    const std::string& tail) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  // The file gets its full length first, which leaves a hole, and then the two ends are written in
  // place. A short write counts as failure, and the first step that fails skips the rest.
  bool written =
      ::ftruncate(fd, size) == 0 && ::pwrite(fd, head.data(), head.size(), 0) == std::ssize(head) &&
      ::pwrite(fd, tail.data(), tail.size(), size - std::ssize(tail)) == std::ssize(tail);
  // Saved before close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (!written) throw std::system_error(error, std::generic_category(), path.string());
}

// Sends the file at `source` as the page's upload, read from disk a MiB at a time so that no
// more than that is ever held, and returns the server's token.
std::string streamUpload(std::uint16_t port, const NetdiskPage& page, const std::string& fileName,
                         const fs::path& source) {
  HttpConnection connection(port, 0s);
  // The head announces the full size of the file, so the loop below must send exactly that many
  // bytes.
  connection.sendRaw(uploadHead(page, fileName, fs::file_size(source)));
  std::ifstream in(source, std::ios::binary);
  std::vector<char> chunk(kMiB);
  // A last chunk shorter than a MiB makes read fail although gcount is above zero; the second
  // condition still sends it. The next read gets nothing and ends the loop.
  while (in.read(chunk.data(), std::ssize(chunk)) || in.gcount() > 0) {
    connection.sendRaw({chunk.data(), static_cast<std::size_t>(in.gcount())});
  }
  const HttpConnection::Reply reply = connection.read();
  if (reply.result() != bhttp::status::ok) {
    // The status and the body go into the exception, so a refused upload fails the test with the
    // server's own reason.
    throw std::runtime_error("the upload answered " + std::to_string(reply.result_int()) + ": " +
                             reply.body());
  }
  return ui::Json::parse(reply.body()).at("token");
}

// A signed-in owner's page on its own server.
struct Owner {
  // The order matters: the client takes its port from the server, which must exist first, and the
  // page is filled in only after the user has been added.
  NetdiskServer server;
  HttpClient client{server.port()};
  NetdiskPage page;

  explicit Owner(testing_support::StoreEngine engine = testing_support::StoreEngine::Sqlite)
      : server(engine) {
    server.fixture().addUser("ann", "secret");
    page = server.open(client);
    server.signIn(client, page, "ann", "secret");
  }

  // Uploads `body` as `title` and returns the path of its stored file below files/.
  std::string upload(const std::string& title, const std::string& body) {
    auto answer = server.upload(client, page, title, body);
    // The banner decides whether the upload worked, and on failure its text goes into the
    // exception, so a test never goes on with a file that was not stored.
    std::string banner = captionSet(answer, page.id("lbTopHint"));
    if (banner.find("已成功上传") == std::string::npos) {
      throw std::runtime_error("the upload of " + title + " says: " + banner);
    }
    return storedPath(title);
  }

  // "<category>/<stored name>" of the one entry titled `title`.
  std::string storedPath(const std::string& title) {
    auto rows = server.fixture().column(
        "SELECT FType || '/' || FResName FROM tbFile WHERE FTitleName = '" + title + "'");
    // Titles must be unique within one server: after two uploads under the same title this throws
    // rather than pick one.
    if (rows.size() != 1) throw std::runtime_error("no single entry titled " + title);
    return rows[0];
  }
};

// A GET by `by`'s browser, whose cookie is `cookie` (none when empty).
testing_support::HttpReply fetch(const std::string& target, HttpClient& by,
                                 const std::string& cookie,
                                 std::map<std::string, std::string> headers = {}) {
  // An empty cookie means that the field is left out, not sent empty.
  if (!cookie.empty()) headers["Cookie"] = cookie;
  return by.get(target, headers);
}

// 7 shares no factor with 26, so the letters run a, h, o, v, c and on through all 26 before
// repeating. Neighbouring bytes always differ, so a range that is off by one byte gives a
// different text.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

TEST(TransferHttp, FiveGibUploadStreamsInFlatMemoryAndIsStoredByLink) {
  Owner owner;
  const fs::path source = owner.server.fixture().root() / "source.bin";
  const std::string head = "first bytes", tail = "the last bytes";
  makeSparseFile(source, kFiveGiB, head, tail);

  // Started after the page and the source file exist, so the baseline already includes them and
  // only the transfer and its completion are measured.
  ResidentGrowth growth;
  std::string token = streamUpload(owner.server.port(), owner.page, "big.bin", source);
  auto answer = owner.server.completeUpload(owner.client, owner.page, token);
  // Where the check below is compiled out nothing reads the value, hence maybe_unused.
  [[maybe_unused]] const std::int64_t risen = growth.stop();
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's quarantine keeps freed buffers resident
  // 64 MiB is an eightieth of the 5,120 MiB sent, so a server that gathered the body in memory
  // would exceed it by far.
  EXPECT_LT(risen, 64 * kMiB) << "resident memory rose by " << risen / kMiB << " MiB";
#endif
  // Removed before the checks, so the source is gone even if an ASSERT below ends the test.
  fs::remove(source);

  EXPECT_NE(captionSet(answer, owner.page.id("lbTopHint")).find("5368709120字节"),
            std::string::npos);
  const std::string stored = owner.storedPath("big.bin");
  const fs::path file = owner.server.fixture().root() / "files" / stored;
  struct stat facts {};
  ASSERT_EQ(::stat(file.c_str(), &facts), 0) << file;
  EXPECT_EQ(facts.st_size, kFiveGiB);
  // Two links on one inode mean that completing the upload gave the file a second name and did not
  // copy 5 GiB.
  EXPECT_EQ(facts.st_nlink, 2U) << "the stored file is the cache file under a second name";

  // Range positions count from 0 and include the end, so the last byte is 5368709119. The tail has
  // 14 bytes and begins at 5368709106; both are beyond what 32 bits hold.
  const std::string end = std::to_string(kFiveGiB - 1);
  const std::string from = std::to_string(kFiveGiB - std::ssize(tail));
  auto last = fetch("/files/" + stored, owner.client, owner.page.cookie,
                    {{"Range", "bytes=" + from + "-"}});
  EXPECT_EQ(last.status, 206);
  EXPECT_EQ(last.body, tail);
  EXPECT_EQ(last.header("content-range"),
            "bytes " + from + "-" + end + "/" + std::to_string(kFiveGiB));
  auto first = fetch("/files/" + stored, owner.client, owner.page.cookie,
                     {{"Range", "bytes=0-" + std::to_string(head.size() - 1)}});
  EXPECT_EQ(first.body, head);
  fs::remove(file);
}

TEST(TransferHttp, RangeGivesExactlyThePartOr416WithTheSize) {
  Owner owner;
  const std::string body = pattern(1000);
  const std::string target = "/files/" + owner.upload("notes.txt", body);
  const struct {
    std::string range;
    int status;
    std::string contentRange;
    std::string bytes;
  } cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/1000", body.substr(0, 10)},
      {"bytes=990-", 206, "bytes 990-999/1000", body.substr(990)},
      {"bytes=-5", 206, "bytes 995-999/1000", body.substr(995)},
      {"bytes=500-5000", 206, "bytes 500-999/1000", body.substr(500)},
      {"bytes=999-999", 206, "bytes 999-999/1000", body.substr(999)},
      {"bytes=1000-", 416, "bytes */1000", {}},
      {"bytes=2000-3000", 416, "bytes */1000", {}},
  };
  for (const auto& c : cases) {
    auto reply = fetch(target, owner.client, owner.page.cookie, {{"Range", c.range}});
    EXPECT_EQ(reply.status, c.status) << c.range;
    EXPECT_EQ(reply.header("content-range"), c.contentRange) << c.range;
    // For a 416 only the status and Content-Range are checked; its body is left open.
    if (c.status == 206) {
      EXPECT_EQ(reply.body, c.bytes) << c.range;
    }
  }
  auto whole = fetch(target, owner.client, owner.page.cookie);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, body);
}

// Who may fetch a stored file, which the store decides.
class StoredFilesHttp : public testing_support::StoreTest {};

TEST_P(StoredFilesHttp, UnsharedFileGoesOnlyToTheOwnersSignedInBrowserUntilShared) {
  Owner owner(GetParam());
  const std::string body = "\x89PNG not really";
  const std::string target = "/files/" + owner.upload("photo.png", body);
  // A second browser with a session of its own in which nobody signs in.
  HttpClient other(owner.server.port());
  NetdiskPage otherPage = owner.server.open(other);

  auto mine = fetch(target, owner.client, owner.page.cookie);
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body, body);
  // Sending back the ETag of the first answer must give 304, so the owner's browser can reuse its
  // copy without a new transfer.
  auto again =
      fetch(target, owner.client, owner.page.cookie, {{"If-None-Match", mine.header("etag")}});
  EXPECT_EQ(again.status, 304);
  // The refusal is a 404, the same as for a file that does not exist.
  auto refused = fetch(target, other, otherPage.cookie);
  EXPECT_EQ(refused.status, 404) << "another browser";
  EXPECT_EQ(fetch(target, other, {}).status, 404) << "no cookie at all";
  // The two fields must be on the 304 and the 404 as well: the same address answers differently by
  // cookie, so a refusal must not be reused for the owner either.
  for (const HttpReply* reply : {&mine, &again, &refused}) {
    EXPECT_EQ(reply->header("cache-control"), "private") << "no shared cache keeps it";
    EXPECT_EQ(reply->header("vary"), "Cookie") << reply->status;
  }

  // Both events travel in one post and their order counts: the click on the cell selects row 0,
  // the only upload, and the button then acts on that row.
  auto shared = owner.server.post(
      owner.client, owner.page,
      "[" + event("cell", owner.page.id("grid"), ",\"row\":0,\"field\":\"FTitleName\"") + "," +
          event("click", owner.page.id("btnShare")) + "]");
  EXPECT_EQ(captionSet(shared, owner.page.id("lbTopHint")), "操作完毕！");
  // The caption now offers to cancel the sharing, which shows that the button follows the state of
  // the selected entry.
  EXPECT_EQ(captionSet(shared, owner.page.id("btnShare")), "取消<br>共享");
  auto theirs = fetch(target, other, otherPage.cookie);
  EXPECT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body, body);
  // Once shared, the file no longer carries the private marking, since the answer is the same for
  // everyone.
  EXPECT_EQ(theirs.header("cache-control"), "");
}

TEST_P(StoredFilesHttp, OwnerIsMatchedCaseFreeAndOnlyWhileSignedIn) {
  Owner owner(GetParam());
  auto& fixture = owner.server.fixture();
  fs::create_directories(fixture.root() / "files" / "doc");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // first request. File and entry are made by hand because the owner has to be "ANN" while the
  // user signs in as "ann".
  std::ofstream(fixture.root() / "files" / "doc" / "20240101000000000.txt") << "diary";
  fixture.addEntry(
      {.title = "diary.txt", .resName = "20240101000000000.txt", .shared = false, .owner = "ANN"});
  const std::string target = "/files/doc/20240101000000000.txt";

  EXPECT_EQ(fetch(target, owner.client, owner.page.cookie).status, 200);
  owner.server.post(owner.client, owner.page, "[" + event("click", owner.page.id("lbLogin")) + "]");
  // The cookie is the same as in the request that got 200; only the sign-out lies between them.
  EXPECT_EQ(fetch(target, owner.client, owner.page.cookie).status, 404)
      << "the browser's session has signed out";
}

TEST(TransferHttp, NothingOutsideTheCategoryFoldersIsServedWhateverTheSpelling) {
  Owner owner;
  auto& fixture = owner.server.fixture();
  // Entries an import might bring: names that point at the database.
  for (auto [category, stored] : {std::pair{"..", "db.sqlite3"},
                                  {"pic", "../../db.sqlite3"},
                                  {"pic", "..%2f..%2fdb.sqlite3"},
                                  {"pic", ".."}}) {
    // The entries are shared, so a refusal can't come from the check of the owner; the path itself
    // has to be turned down.
    fixture.addEntry({.title = "x", .resName = stored, .type = category, .shared = true});
  }
  // The spellings cover plain dots, encoded dots and slashes, and double encoding: %252f decodes
  // to %2f, and only a second decoding would make it a slash. The list also has a well-formed name
  // without an entry and a bare folder.
  const char* targets[] = {
      "/files/pic/..%2f..%2fdb.sqlite3",
      "/files/pic/..%252f..%252fdb.sqlite3",
      "/files/../db.sqlite3",
      "/files/%2e%2e/db.sqlite3",
      "/files/pic/%2e%2e/x",
      "/files/pic/..",
      "/files/pic/%2e%2e",
      "/files/db.sqlite3",
      "/db.sqlite3",
      "/files/pic/20990101000000000.png",
      "/files/pic/",
  };
  for (const char* target : targets) {
    auto reply = fetch(target, owner.client, owner.page.cookie);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff") << target;
    // SQLite database files begin with this text, so finding it would mean that the database was
    // sent.
    EXPECT_EQ(reply.body.find("SQLite format 3"), std::string::npos) << target;
  }
}

TEST(TransferHttp, StoredPagesGoOutAsDownloadsOthersInline) {
  Owner owner;
  const struct {
    std::string title;
    std::string category;
    bool attachment;
  } cases[] = {{"page.html", "other/", true},
               {"drawing.svg", "other/", true},
               {"feed.xml", "other/", true},
               {"photo.png", "pic/", false}};
  for (const auto& c : cases) {
    // All four get the same HTML as their content, so the category and the disposition can only
    // follow from the extension of the title.
    const std::string stored = owner.upload(c.title, "<html><script>alert(1)</script></html>");
    EXPECT_TRUE(stored.starts_with(c.category)) << stored;
    auto reply = fetch("/files/" + stored, owner.client, owner.page.cookie);
    EXPECT_EQ(reply.status, 200) << c.title;
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff") << c.title;
    std::string disposition = reply.header("content-disposition");
    EXPECT_EQ(disposition.starts_with("attachment"), c.attachment)
        << c.title << ": " << disposition;
    // The title is expected in the header for inline files too, so that saving one from the
    // browser keeps its name rather than the stored one.
    EXPECT_NE(disposition.find("filename*=UTF-8''" + c.title), std::string::npos) << disposition;
  }
}

// Runs the StoredFilesHttp tests once for each store engine; the plain TransferHttp tests use the
// default of Owner, Sqlite.
INSTANTIATE_TEST_SUITE_P(BothStores, StoredFilesHttp,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
