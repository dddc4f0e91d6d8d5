/*
 * Sends uploads to a running server and checks the reply, the stored file and what uploads_
 * recorded as completed, aborted or failed. Requests are mostly written as raw bytes, so a test
 * decides which part of a body travels with the header and which comes later. Where a connection
 * is meant to survive, a following /echo request shows that the server stopped reading at the
 * right byte. Where the body stays unread or cannot be stored, the tests expect the server to
 * close the connection.
 */
#include "ServerFixture.h"

#include "SmallFileSystem.h"

namespace http::testing {
namespace {

// 251 is prime and does not divide 7919, so the bytes run through all values from 0 to 250 before
// they repeat (0, 138, 25, ...). A block lost or moved by a power of two therefore never matches.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
  return bytes;
}

// Each line in `extra` must bring its own CRLF, because the last CRLF added here is the empty line
// that ends the header.
std::string uploadHeader(std::string_view name, std::size_t length, std::string_view extra = {}) {
  return "PUT /upload HTTP/1.1\r\nHost: x\r\nX-Name: " + std::string(name) +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n" + std::string(extra) + "\r\n";
}

TEST_F(ServerTest, StreamsAnUploadIntoTheChosenFileAfter100Continue) {
  const std::string body = pattern(3 * 1024 * 1024 + 17);
  HttpConnection client = connect();
  // Only the header goes out. The body waits for the 100 reply, which shows that the server
  // accepted the upload before seeing any of it.
  client.sendRaw(uploadHeader("big.bin", body.size(), "Expect: 100-continue\r\n"));
  EXPECT_EQ(client.read().result(), bhttp::status::continue_);
  client.sendRaw(body);
  const Reply reply = client.read();

  EXPECT_EQ(reply.result(), bhttp::status::created);
  ASSERT_EQ(uploads_.completed.size(), 1u);
  EXPECT_EQ(uploads_.completed[0].first, root_ / "uploads" / "big.bin");
  EXPECT_EQ(uploads_.completed[0].second, body.size());
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of bytes.
  EXPECT_TRUE(contents(root_ / "uploads" / "big.bin") == body);
  EXPECT_TRUE(uploads_.aborted.empty());

  // The connection goes on with the next request.
  EXPECT_EQ(client.ask(makeRequest(bhttp::verb::post, "/echo", "after")).body(), "after");
}

TEST_F(ServerTest, StoresExactlyTheBodyWhateverPartCameWithTheHeader) {
  const std::string body = pattern(2 * 1024 * 1024 + 5);
  const std::string next = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nnext";
  // The first case splits the body after 1000 bytes; in the second the split equals the stream's
  // size, so header, body and next request go out in one write.
  const struct {
    std::string name;
    std::size_t bodyWithHeader;  // the rest, and the next request, follow in a second write
  } cases[] = {{"part.bin", 1000}, {"whole.bin", body.size() + next.size()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = uploadHeader(c.name, body.size()).append(body).append(next);
    const std::size_t split = uploadHeader(c.name, body.size()).size() + c.bodyWithHeader;
    HttpConnection client = connect();
    client.sendRaw(stream.substr(0, split));
    if (split < stream.size()) client.sendRaw(stream.substr(split));

    EXPECT_EQ(client.read().result(), bhttp::status::created);
    EXPECT_TRUE(contents(root_ / "uploads" / c.name) == body);
    // One byte too many or too few taken for the file would spoil the start of this next request.
    EXPECT_EQ(client.read().body(), "next");
  }
}

// The route may decide on a thread of its own (after asking a slow disk): its I/O thread serves
// other connections meanwhile, and no byte of the body is taken before the decision.
TEST_F(ServerTest, AnUploadDecidedLaterHoldsUpNoOtherRequestOfItsThread) {
  ServerOptions one = options();
  // With a single thread, a route that blocked it while deciding would leave the second connection
  // without an answer.
  one.threads = 1;
  restart(one, routes());
  HttpConnection uploader = connect();
  uploader.sendRaw(uploadHeader("later.bin", 5, "X-Later: 1\r\nExpect: 100-continue\r\n"));
  HttpConnection other = connect();
  EXPECT_EQ(other.ask(makeRequest(bhttp::verb::post, "/echo", "meanwhile")).body(), "meanwhile");
  EXPECT_FALSE(fs::exists(root_ / "uploads" / "later.bin")) << "no file before the decision";
  // Must come after the two checks above, which are about the time before the decision.
  decideLater_.set_value();
  EXPECT_EQ(uploader.read().result(), bhttp::status::continue_);
  uploader.sendRaw("later");
  EXPECT_EQ(uploader.read().result(), bhttp::status::created);
  EXPECT_EQ(contents(root_ / "uploads" / "later.bin"), "later");
}

TEST_F(ServerTest, RemovesThePartialFileWhenTheClientGoesAway) {
  HttpConnection client = connect();
  // The header promises 1000000 bytes and 5000 are sent, so closing leaves the upload incomplete.
  client.sendRaw(uploadHeader("cut.bin", 1000000) + pattern(5000));
  client.close();

  // The server notices the close in its own time, so the test waits for the record before it looks
  // at the file.
  ASSERT_TRUE(uploads_.waitFor([&] { return !uploads_.aborted.empty(); }));
  EXPECT_EQ(uploads_.aborted[0], root_ / "uploads" / "cut.bin");
  EXPECT_FALSE(fs::exists(root_ / "uploads" / "cut.bin"));
  EXPECT_TRUE(uploads_.completed.empty());
}

TEST_F(ServerTest, SendsARefusalOrAMissingLengthWithoutReadingTheBody) {
  const struct {
    std::string request;
    bhttp::status expected;
  } cases[] = {
      {uploadHeader("refused.bin", 10, "X-Refuse: 1\r\nExpect: 100-continue\r\n"),
       bhttp::status::forbidden},
      {"PUT /upload HTTP/1.1\r\nHost: x\r\nX-Name: chunked.bin\r\nTransfer-Encoding: "
       "chunked\r\n\r\n",
       bhttp::status::length_required},
  };
  for (const auto& c : cases) {
    HttpConnection client = connect();
    client.sendRaw(c.request);
    EXPECT_EQ(client.read().result(), c.expected);
    // The body is never read, so the connection cannot be used again: body bytes arriving late
    // would be taken for a request.
    EXPECT_TRUE(client.closedByServer());
  }
  EXPECT_TRUE(fs::is_empty(root_ / "uploads"));
}

// Each way a body reaches its file: taken in with the header, spliced from the socket, or
// decoded from chunks by the parser.
TEST_F(ServerTest, AnswersABodyItsFileCannotTakeAndRemovesThePartialFile) {
  testing_support::SmallFileSystem disk(root_ / "uploads", std::uint64_t{64} * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  disk.fill(root_ / "uploads" / "filler");
  const std::string body = pattern(20000);
  char chunkSize[16];
  // Chunk sizes are written in hexadecimal: 20000 becomes "4e20".
  std::snprintf(chunkSize, sizeof chunkSize, "%zx", body.size());
  const struct {
    std::string name;
    std::string header;  // sent first; the body follows when 100 Continue has come, if asked
    std::string rest;
  } cases[] = {
      {"buffered.bin", uploadHeader("buffered.bin", body.size()) + body, ""},
      {"spliced.bin", uploadHeader("spliced.bin", body.size(), "Expect: 100-continue\r\n"), body},
      {"chunked.bin",
       "POST /upload HTTP/1.1\r\nHost: x\r\nX-Name: chunked.bin\r\nTransfer-Encoding: "
       "chunked\r\n\r\n" +
           std::string(chunkSize) + "\r\n" + body + "\r\n0\r\n\r\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpConnection client = connect();
    client.sendRaw(c.header);
    // Only the spliced case has a rest. Waiting for 100 Continue keeps its body from arriving
    // together with the header.
    if (!c.rest.empty()) {
      ASSERT_EQ(client.read().result(), bhttp::status::continue_);
      client.sendRaw(c.rest);
    }
    const Reply reply = client.read();
    EXPECT_EQ(reply.result(), bhttp::status::insufficient_storage);
    EXPECT_TRUE(client.closedByServer());
    EXPECT_FALSE(fs::exists(root_ / "uploads" / c.name));
  }
  // The server's threads write these records, so they are read under the lock. One entry per case
  // is expected, and a full disk counts as failed, not as aborted.
  std::lock_guard lock{uploads_.mutex};
  EXPECT_EQ(uploads_.failed,
            std::vector<std::error_code>(3, std::make_error_code(std::errc::no_space_on_device)));
  EXPECT_TRUE(uploads_.aborted.empty());
  EXPECT_TRUE(uploads_.completed.empty());
}

}  // namespace
}  // namespace http::testing
