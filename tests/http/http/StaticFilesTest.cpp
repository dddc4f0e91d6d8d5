/*
 * Asks a running server for files under /static/ and checks status, header fields and body for
 * whole files, ranges, conditional requests and refused targets. SetUp writes a 1000-byte file,
 * and get() sends requests for it over one kept connection, so a reply of the wrong length also
 * upsets the request after it. Validators are taken from a first full reply and sent back in later
 * requests. The last test needs no server: it calls StaticFiles::serveFile directly and reads the
 * field that names the download.
 */
#include "ServerFixture.h"

namespace http::testing {
namespace {

class StaticFilesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The letters repeat every 26 bytes, so a range cut at a wrong offset shows up in the body
    // unless it is off by a multiple of 26: offset 10 holds 'k', offset 990 holds 'c'.
    for (int i = 0; i < 1000; ++i) content_.push_back(static_cast<char>('a' + i % 26));
    write(root_ / "pub" / "sub" / "data.bin", content_);
    client_.emplace(server_->port());
  }

  Reply get(std::string target, std::initializer_list<std::pair<bhttp::field, std::string>> fields,
            bhttp::verb method = bhttp::verb::get) {
    auto request = makeRequest(method, std::move(target));
    // set() replaces an earlier field of the same name, so a name listed twice keeps its last
    // value.
    for (const auto& [name, value] : fields) request.set(name, value);
    return client_->ask(std::move(request));
  }

  std::string content_;
  // Optional because the port is known only once the server runs; SetUp fills it before a test
  // body starts.
  std::optional<HttpConnection> client_;  // one connection for all requests of a test
};

TEST_F(StaticFilesTest, SendsTheWholeFileWithItsValidators) {
  const Reply reply = get("/static/sub/data.bin", {});
  EXPECT_EQ(reply.result(), bhttp::status::ok);
  EXPECT_EQ(reply.body(), content_);
  EXPECT_EQ(field(reply, bhttp::field::accept_ranges), "bytes");
  EXPECT_EQ(field(reply, bhttp::field::content_type), "application/octet-stream");
  // A weak tag would begin with W/. The opening quote shows a strong one, which If-Range and
  // If-Match need in the tests below.
  EXPECT_EQ(field(reply, bhttp::field::etag).front(), '"');
  EXPECT_TRUE(reply.count(bhttp::field::last_modified));
  EXPECT_EQ(field(get("/static/hello.txt", {}), bhttp::field::content_type),
            "text/plain; charset=utf-8");
}

TEST_F(StaticFilesTest, HeadSendsTheHeaderOnly) {
  const Reply reply = get("/static/sub/data.bin", {}, bhttp::verb::head);
  EXPECT_EQ(reply.result(), bhttp::status::ok);
  // The length is that of the body a GET would carry, although no body follows; the next request
  // on this connection would misread its reply if one did.
  EXPECT_EQ(field(reply, bhttp::field::content_length), "1000");
  EXPECT_TRUE(reply.body().empty());
  EXPECT_EQ(get("/static/hello.txt", {}).body(), "hello, world\n");  // still in step
}

TEST_F(StaticFilesTest, SendsExactlyTheRequestedRange) {
  // Offsets expected for a 1000-byte file: "-3" means the last three bytes, so it starts at 1000 -
  // 3 = 997, and "0-5000" is cut at the last byte, yet is still answered as a partial reply.
  const struct {
    const char* range;
    std::size_t first;
    std::size_t length;
  } cases[] = {{"bytes=10-19", 10, 10},
               {"bytes=990-", 990, 10},
               {"bytes=-3", 997, 3},
               {"bytes=0-5000", 0, 1000}};
  for (const auto& c : cases) {
    const Reply reply = get("/static/sub/data.bin", {{bhttp::field::range, c.range}});
    EXPECT_EQ(reply.result(), bhttp::status::partial_content) << c.range;
    EXPECT_EQ(reply.body(), content_.substr(c.first, c.length)) << c.range;
    // The last position in Content-Range is inclusive, hence the - 1: first 10 and length 10 give
    // "bytes 10-19/1000".
    EXPECT_EQ(field(reply, bhttp::field::content_range),
              "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) +
                  "/1000");
  }
  // Two ranges in one request are not answered in parts: the range is passed over and the whole
  // file comes with 200.
  const Reply several = get("/static/sub/data.bin", {{bhttp::field::range, "bytes=0-1,5-6"}});
  EXPECT_EQ(several.result(), bhttp::status::ok);
  EXPECT_EQ(several.body(), content_);
}

TEST_F(StaticFilesTest, AnswersARangeBeyondTheEndWith416) {
  // Valid offsets are 0 to 999, so 1000 is the first one that cannot be met. The reply names no
  // range, only the size, from which a client can correct itself.
  const Reply reply = get("/static/sub/data.bin", {{bhttp::field::range, "bytes=1000-"}});
  EXPECT_EQ(reply.result(), bhttp::status::range_not_satisfiable);
  EXPECT_EQ(field(reply, bhttp::field::content_range), "bytes */1000");
}

TEST_F(StaticFilesTest, RevalidatesWithETagAndDateAndHonoursIfRange) {
  const Reply full = get("/static/sub/data.bin", {});
  const std::string etag = field(full, bhttp::field::etag);
  const std::string date = field(full, bhttp::field::last_modified);

  const Reply byTag = get("/static/sub/data.bin", {{bhttp::field::if_none_match, etag}});
  EXPECT_EQ(byTag.result(), bhttp::status::not_modified);
  EXPECT_TRUE(byTag.body().empty());
  EXPECT_EQ(get("/static/sub/data.bin", {{bhttp::field::if_none_match, "\"other\""}}).result(),
            bhttp::status::ok);
  // The file's own date counts as unchanged: only a later modification would bring the body again.
  EXPECT_EQ(get("/static/sub/data.bin", {{bhttp::field::if_modified_since, date}}).result(),
            bhttp::status::not_modified);

  // If-Range keeps the range only while the tag still matches. With another tag the whole file is
  // sent, so a client never joins pieces of two versions.
  const Reply sameFile = get("/static/sub/data.bin",
                             {{bhttp::field::range, "bytes=0-1"}, {bhttp::field::if_range, etag}});
  EXPECT_EQ(sameFile.result(), bhttp::status::partial_content);
  const Reply changedFile = get("/static/sub/data.bin", {{bhttp::field::range, "bytes=0-1"},
                                                         {bhttp::field::if_range, "\"old\""}});
  EXPECT_EQ(changedFile.result(), bhttp::status::ok);
  EXPECT_EQ(changedFile.body(), content_);
}

// A client that resumes with If-Match or If-Unmodified-Since must not get a part of other bytes.
TEST_F(StaticFilesTest, AnswersPreconditionsTheFileNoLongerMeetsWith412) {
  const Reply full = get("/static/sub/data.bin", {});
  const std::string etag = field(full, bhttp::field::etag);
  const std::string date = field(full, bhttp::field::last_modified);
  // Earlier than the modification time of a file that SetUp has just written, so the file counts
  // as changed since.
  const std::string before = "Sun, 06 Nov 1994 08:49:37 GMT";
  // An empty optional leaves its header out. The weak form of the right tag fails, a list passes
  // if one of its tags matches, and a date that cannot be parsed is ignored, so the range is
  // served.
  const struct {
    std::optional<std::string> ifMatch;
    std::optional<std::string> ifUnmodifiedSince;
    bhttp::status status;
  } cases[] = {
      {"\"other\"", {}, bhttp::status::precondition_failed},
      {"W/" + etag, {}, bhttp::status::precondition_failed},  // compared strongly
      {etag, {}, bhttp::status::partial_content},
      {"\"other\", " + etag, {}, bhttp::status::partial_content},
      {"*", {}, bhttp::status::partial_content},
      {{}, before, bhttp::status::precondition_failed},
      {{}, date, bhttp::status::partial_content},
      {{}, "not a date", bhttp::status::partial_content},
      {etag, before, bhttp::status::partial_content},  // If-Match decides alone
  };
  for (const auto& c : cases) {
    auto request = makeRequest(bhttp::verb::get, "/static/sub/data.bin");
    request.set(bhttp::field::range, "bytes=0-1");
    if (c.ifMatch) request.set(bhttp::field::if_match, *c.ifMatch);
    if (c.ifUnmodifiedSince) request.set(bhttp::field::if_unmodified_since, *c.ifUnmodifiedSince);
    EXPECT_EQ(client_->ask(std::move(request)).result(), c.status)
        << c.ifMatch.value_or("-") << " / " << c.ifUnmodifiedSince.value_or("-");
  }
  // The precondition holds for a plain GET too, not only for one that asks for a range.
  EXPECT_EQ(get("/static/sub/data.bin", {{bhttp::field::if_match, "\"other\""}}).result(),
            bhttp::status::precondition_failed);
}

TEST_F(StaticFilesTest, AnswersTraversalDirectoriesAndSymlinksWith404) {
  // The link lies inside the served folder and its name has no dots, so looking at the target's
  // text alone would not refuse it.
  fs::create_symlink(root_ / "secret.txt", root_ / "pub" / "link");
  // Some targets rely on decoding: "%252e" decoded once is the literal text "%2e", and only a
  // second decoding would make it a dot. "%5c" is a backslash, and "%00" after an existing name
  // would cut that name short in a C string.
  for (const char* target :
       {"/static/../secret.txt", "/static/%2e%2e/secret.txt", "/static/%2E%2e/secret.txt",
        "/static/..%2fsecret.txt", "/static/%252e%252e/secret.txt",
        "/static/sub/..%5c..%5csecret.txt", "/static//etc/passwd", "/static/hello.txt%00",
        "/static/sub", "/static/", "/static/link"}) {
    const Reply reply = get(target, {});
    EXPECT_EQ(reply.result(), bhttp::status::not_found) << target;
    // Many of these targets contain the word themselves, so this also fails if the error body
    // repeats the target.
    EXPECT_EQ(reply.body().find("secret"), std::string::npos) << target;
  }
}

TEST_F(StaticFilesTest, RefusesOtherMethodsWith405) {
  const Reply reply = get("/static/hello.txt", {}, bhttp::verb::delete_);
  EXPECT_EQ(reply.result(), bhttp::status::method_not_allowed);
  EXPECT_EQ(field(reply, bhttp::field::allow), "GET, HEAD");
}

TEST(StaticFilesDownloadTest, NamesTheSavedFileInAsciiAndUtf8) {
  const std::string folder = ::testing::TempDir();
  std::ofstream(folder + "/nd-http-download.txt") << "x";
  const StaticFiles files{"/f/", folder};
  RequestHeader request;
  request.method(bhttp::verb::get);
  request.version(11);
  const Response response =
      files.serveFile(request, "nd-http-download.txt", true, "Bericht \"für\" 2024.txt");
  // Response is a variant of message types, so a generic lambda reads the field from whichever one
  // it holds. It returns a string, not a view into the message.
  const std::string disposition = std::visit(
      [](const auto& message) { return std::string(message[bhttp::field::content_disposition]); },
      response);
  // The plain name replaces each quote and the ü with one underscore, though ü is two bytes in
  // UTF-8. The extended name keeps everything, percent-encoded: the quote as %22, ü as %C3%BC.
  EXPECT_EQ(disposition,
            "attachment; filename=\"Bericht _f_r_ 2024.txt\"; "
            "filename*=UTF-8''Bericht%20%22f%C3%BCr%22%202024.txt");
  fs::remove(folder + "/nd-http-download.txt");
}

}  // namespace
}  // namespace http::testing
