// The netdisk program behind Debian's nginx under /disk/, with the location block of the sample
// site deploy/nginx.conf: a visit from the first page to the exit, and what the program believes
// of the forwarded fields.
#include "DavClient.h"
#include "NetdiskServer.h"
#include "NginxProxy.h"
#include "ProgramRun.h"
#include "ServeProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using testing_support::captionSet;
using testing_support::event;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::NginxProxy;
using testing_support::ServeProcess;
namespace fs = std::filesystem;
namespace bhttp = boost::beast::http;

// The path under which nginx publishes the program. HttpClient gets it as its third argument, so
// the tests write their targets without it, while paths that the program writes whole must contain
// it.
constexpr const char* kPrefix = "/disk";

// Every byte value, over three MiB: more than nginx takes in a body unless told otherwise.
std::string binaryBody() {
  // The size is 3,145,745 bytes; the 17 extra keep it from being a whole number of MiB, so the
  // last block read or written is a partial one.
  std::string bytes(std::size_t{3} * 1024 * 1024 + 17, '\0');
  // 131 is odd and so shares no factor with 256: the sequence 0, 131, 6, 137 and so on runs
  // through all 256 values before it repeats. Zero bytes, line ends and bytes that are not UTF-8
  // therefore all occur in the body.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) % 256);
  return bytes;
}

class ReverseProxyHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_PROGRAM_BUILT();
    // A skip here returns from SetUp with served_ and nginx_ still null; googletest then does not
    // run the test body, so the tests may dereference both without a check.
    if (!NginxProxy::installed()) {
      GTEST_SKIP() << "no " << NginxProxy::kProgram << " (scripts/install-deps installs it)";
    }
    fixture_.addUser("ann", "secret");
    served_ = std::make_unique<ServeProcess>(
        program_, fixture_.root(), fixture_.database(),
        std::vector<std::string>{"--listen", "127.0.0.1", "--trusted-proxy", "127.0.0.1"});
    nginx_ = std::make_unique<NginxProxy>(served_->port());
  }

  // What the browser sends with the requests a page makes: its own origin, and the host and
  // port it asked for.
  std::map<std::string, std::string> fromThePage(const NetdiskPage& page) const {
    // The port is the one nginx listens on, not the program's own. Host and Origin are built from
    // the same authority, as in a browser, so they agree as long as nginx hands the host on
    // unchanged.
    const std::string authority = "127.0.0.1:" + std::to_string(nginx_->port());
    return {{"Cookie", page.cookie}, {"Host", authority}, {"Origin", "http://" + authority}};
  }

  const fs::path program_ = testing_support::netdiskProgram();
  // Members are destroyed in reverse order: nginx_ first, then the program, and last the fixture,
  // whose root and database the running program uses.
  NetdiskFixture fixture_;
  std::unique_ptr<ServeProcess> served_;
  std::unique_ptr<NginxProxy> nginx_;
};

TEST_F(ReverseProxyHttp, SignsInUploadsDownloadsAndExitsUnderThePrefix) {
  HttpClient browser(nginx_->port(), "127.0.0.1", kPrefix);
  const auto first = browser.get("/");
  ASSERT_EQ(first.status, 200) << first.body;
  // The pattern matches any attribute value that begins with a slash, such as href="/ or src="/.
  // Such a link would leave /disk/ and miss the program.
  EXPECT_EQ(first.body.find("=\"/"), std::string::npos) << "no link of the page is absolute";
  EXPECT_NE(first.body.find("src=\"client/runtime.js\""), std::string::npos);
  const std::string cookie = first.header("set-cookie");
  // Without a Path attribute the browser derives the path from the request, /disk/ here, so the
  // cookie comes back for everything below the prefix. A fixed path that left out the prefix would
  // not match.
  EXPECT_EQ(cookie.find("Path="), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP to nginx: " << cookie;

  // The page fetched above is only inspected; the visit itself runs on the page opened here, whose
  // cookie, sid and sequence number the later steps share.
  NetdiskPage page = NetdiskServer::open(browser);
  NetdiskServer::signIn(browser, page, "ann", "secret");
  // An empty event list changes nothing on the page, so the status tells only whether the request
  // was accepted with this Host and Origin. The post-increment sends the current number and leaves
  // the next one for the following post.
  const auto checked = browser.request(
      bhttp::verb::post, "/events",
      "{\"sid\":\"" + page.sid + "\",\"seq\":" + std::to_string(page.nextSeq++) + ",\"events\":[]}",
      fromThePage(page));
  EXPECT_EQ(checked.status, 200) << "the page's own origin passes through nginx: " << checked.body;

  const std::string body = binaryBody();
  const auto stored = NetdiskServer::upload(browser, page, "blob.bin", body);
  EXPECT_NE(captionSet(stored, page.id("lbTopHint")).find("已成功上传"), std::string::npos)
      << stored.dump();
  // The query yields category and stored name joined by a slash, which is the path of the file
  // below /files/.
  const auto rows =
      fixture_.column("SELECT FType || '/' || FResName FROM tbFile WHERE FTitleName = 'blob.bin'");
  ASSERT_EQ(rows.size(), 1U);
  const auto download = browser.get("/files/" + rows[0], {{"Cookie", page.cookie}});
  EXPECT_EQ(download.status, 200);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two bodies of three MiB; the
  // message gives their sizes instead.
  EXPECT_TRUE(download.body == body) << "the download is the upload, byte for byte ("
                                     << download.body.size() << " of " << body.size() << ")";

  // Exit answers with a whole page in the "page" field. The value defaults to an empty string, so
  // an answer without it fails at the ASSERT, which prints the full answer.
  const auto farewell =
      NetdiskServer::post(browser, page, "[" + event("click", page.id("lbExit")) + "]");
  const std::string html = farewell.value("page", "");
  ASSERT_NE(html.find("已安全退出，欢迎再次使用"), std::string::npos) << farewell.dump();
  const std::string link = "<a href=\"./\">";
  EXPECT_NE(html.find(link), std::string::npos)
      << "the link back is relative to the page, at /disk/: " << html;
  const auto again = browser.get("/");
  EXPECT_EQ(again.status, 200);
  // A 200 alone could be any page; the boot data must be readable too, so that a new visit can
  // start from it.
  EXPECT_NO_THROW(testing_support::bootData(again.body));
}

// WebDAV writes whole paths: under the prefix nginx passes, and reads them back from a
// Destination that names the prefix too.
TEST_F(ReverseProxyHttp, WebDavNamesAndReadsPathsUnderThePrefix) {
  HttpClient client(nginx_->port(), "127.0.0.1", kPrefix);
  const std::map<std::string, std::string> signedIn = {
      {"Authorization", testing_support::basicCredentials("ann", "secret")}};
  // The target ends with a slash, so file names are appended to it directly. It holds no prefix:
  // the client adds that when sending, and the expected answers below add it by hand.
  const std::string docs = testing_support::davTarget({"我的文件", "文档"}, true);
  ASSERT_EQ(client.request(bhttp::verb::put, docs + "a.txt", "words", signedIn).status, 201);
  auto headers = signedIn;
  headers["Depth"] = "1";
  // Depth 1 covers the folder and its direct members, which is why a.txt must show up with its own
  // href.
  const auto listing = client.request(bhttp::verb::propfind, docs, {}, headers);
  ASSERT_EQ(listing.status, 207) << listing.body;
  EXPECT_NE(listing.body.find("<D:href>/disk" + docs + "a.txt</D:href>"), std::string::npos)
      << listing.body;
  // As a client sends it: the host and port it asked for, and the same in the Destination.
  const std::string authority = "127.0.0.1:" + std::to_string(nginx_->port());
  // Starting again from the credentials drops the Depth field of the listing.
  headers = signedIn;
  headers["Host"] = authority;
  headers["Destination"] = "http://" + authority + "/disk" + docs + "b.txt";
  // 201 says that the move created a new name. The GET that follows shows that b.txt landed in the
  // same folder, so the prefix was taken off the Destination before the path was looked up.
  EXPECT_EQ(client.request(bhttp::verb::move, docs + "a.txt", {}, headers).status, 201);
  EXPECT_EQ(client.request(bhttp::verb::get, docs + "b.txt", {}, signedIn).body, "words");

  // From anyone but the trusted proxy, the prefix is not believed.
  NetdiskServer trustingNoOne;
  trustingNoOne.fixture().addUser("ann", "secret");
  HttpClient direct(trustingNoOne.port());
  headers = signedIn;
  headers["Depth"] = "0";
  // The prefix differs from /disk, so the href would show at once if the field were heeded. Depth
  // 0 asks about the folder alone, and its href must start at the root.
  headers["X-Forwarded-Prefix"] = "/elsewhere";
  const auto own = direct.request(bhttp::verb::propfind, docs, {}, headers);
  EXPECT_NE(own.body.find("<D:href>" + docs + "</D:href>"), std::string::npos) << own.body;
}

// The same field is sent three ways: through nginx, straight to the program from the trusted
// address, and to a server that trusts no proxy. Only the second may turn the cookie Secure.
TEST_F(ReverseProxyHttp, BelievesTheTrustedProxyAboutHttpsAndNoOneElse) {
  HttpClient throughNginx(nginx_->port(), "127.0.0.1", kPrefix);
  EXPECT_EQ(
      throughNginx.get("/", {{"X-Forwarded-Proto", "https"}}).header("set-cookie").find("Secure"),
      std::string::npos)
      << "nginx replaces what the client says with the scheme it was reached by";

  HttpClient asTheProxy(served_->port());
  EXPECT_NE(
      asTheProxy.get("/", {{"X-Forwarded-Proto", "https"}}).header("set-cookie").find("; Secure"),
      std::string::npos)
      << "the trusted proxy's https makes the cookie Secure";

  NetdiskServer trustingNoOne;
  HttpClient direct(trustingNoOne.port());
  EXPECT_EQ(direct.get("/", {{"X-Forwarded-Proto", "https"}}).header("set-cookie").find("Secure"),
            std::string::npos);
}

TEST(ReverseProxyLimits, SessionLimitsCountTheClientTheProxyNames) {
  const fs::path program = testing_support::netdiskProgram();
  SKIP_UNLESS_PROGRAM_BUILT();
  NetdiskFixture fixture;
  ServeProcess served(program, fixture.root(), fixture.database(),
                      {"--trusted-proxy", "127.0.0.0/8", "--max-silent-sessions-per-address", "1"});
  HttpClient proxy(served.port());
  // Each call sends no cookie and so asks for a new session, which is charged to the address the
  // field names. The calls below build on each other, and their order matters.
  auto pageFor = [&](const std::string& client) {
    return proxy.get("/", {{"X-Forwarded-For", client}}).status;
  };
  EXPECT_EQ(pageFor("198.51.100.1"), 200);
  EXPECT_EQ(pageFor("198.51.100.1"), 503) << "the client's one silent session is taken";
  EXPECT_EQ(pageFor("6.6.6.6, 198.51.100.2"), 200) << "another client of the same proxy";
  EXPECT_EQ(pageFor("198.51.100.2, 127.0.0.9"), 503) << "named past a second trusted proxy";
}

}  // namespace
