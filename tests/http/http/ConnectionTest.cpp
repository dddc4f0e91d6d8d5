/*
 * Exercises one connection to a live server from both ends: requests that reuse it, requests the
 * server must refuse, and clients that go quiet. Each test starts with the server that the fixture
 * has just launched, and one that needs other options restarts it before connecting. Well-formed
 * requests go through the request builder, while split, joined or malformed ones are written as
 * raw bytes. After a refusal or a time-out the tests also check that the server ends the
 * connection, since the status alone would not show that.
 */
#include "ServerFixture.h"

#include <sstream>

namespace http::testing {
namespace {

TEST_F(ServerTest, KeepsTheConnectionForSeveralRequestsAndStampsEveryAnswer) {
  HttpConnection client = connect();
  const Reply first = client.ask(makeRequest(bhttp::verb::post, "/echo", "ping"));
  const Reply second = client.ask(makeRequest(bhttp::verb::get, "/static/hello.txt"));
  const Reply third = client.ask(makeRequest(bhttp::verb::get, "/nowhere"));

  EXPECT_EQ(first.result(), bhttp::status::ok);
  EXPECT_EQ(first.body(), "ping");
  EXPECT_EQ(second.body(), "hello, world\n");
  EXPECT_EQ(third.result(), bhttp::status::not_found);
  for (const Reply* reply : {&first, &second, &third}) {
    EXPECT_EQ(field(*reply, bhttp::field::server), "test-server/1");
    EXPECT_EQ(field(*reply, "X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(reply->keep_alive());
  }
}

// A connection waiting between requests holds no buffers; what arrives later, in pieces or
// several requests at once, is read as before, and the idle time-out still ends it.
TEST_F(ServerTest, ReadsWhatAnIdleConnectionSendsLaterUntilItsIdleTimeOut) {
  using namespace std::chrono_literals;
  ServerOptions o = options();
  o.idleTimeout = 1s;
  // Must come before connect(): the new server gets its own port and the old one is gone.
  restart(o, routes());
  HttpConnection client = connect();
  EXPECT_EQ(client.ask(makeRequest(bhttp::verb::get, "/static/hello.txt")).body(),
            "hello, world\n");

  // The two pauses add up to 400 ms, well inside the one-second idle limit, so the connection is
  // quiet but still open. The request line is then cut in the middle of the path, so the server
  // has to keep the first piece until the rest arrives.
  std::this_thread::sleep_for(300ms);
  client.sendRaw("GET /static/hel");
  std::this_thread::sleep_for(100ms);
  client.sendRaw("lo.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.read().body(), "hello, world\n");

  // Both requests go out in one write, so the server may read the second along with the body "one"
  // and must keep those extra bytes for the next round.
  client.sendRaw(
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\none"
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\ntwo");
  EXPECT_EQ(client.read().body(), "one");
  EXPECT_EQ(client.read().body(), "two");

  // The server's idle timer may start slightly before this clock does, as the answer must first
  // travel back; hence 900 ms for a limit of 1 s.
  const auto idleFrom = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.closedByServer());
  EXPECT_GE(std::chrono::steady_clock::now() - idleFrom, 900ms);
}

TEST_F(ServerTest, HonoursConnectionClose) {
  HttpConnection client = connect();
  auto request = makeRequest(bhttp::verb::get, "/static/hello.txt");
  request.keep_alive(false);
  EXPECT_EQ(client.ask(std::move(request)).result(), bhttp::status::ok);
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerTest, AnswersTooLargeHeaderWith431AndCloses) {
  HttpConnection client = connect();
  // 2 * 4096 = 8192 bytes in a single field, twice the header limit the fixture sets.
  client.sendRaw("GET /echo HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(2 * kHeaderLimit, 'a') +
                 "\r\n\r\n");
  EXPECT_EQ(client.read().result(), bhttp::status::request_header_fields_too_large);
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerTest, AnswersTooLargeTextBodyWith413AndCloses) {
  // 17 bytes, one past the limit of 16 on /echo.
  const std::string body(kTextLimit + 1, 'x');
  for (const bool chunked : {false, true}) {
    HttpConnection client = connect();
    auto request = makeRequest(bhttp::verb::post, "/echo", body);
    // A chunked body declares no total length, so here the excess only shows while the body is
    // being read.
    if (chunked) request.chunked(true);
    client.send(std::move(request));
    EXPECT_EQ(client.read().result(), bhttp::status::payload_too_large) << "chunked " << chunked;
    EXPECT_TRUE(client.closedByServer());
  }
}

TEST_F(ServerTest, AnswersMalformedRequestWith400) {
  HttpConnection client = connect();
  client.sendRaw("NOT HTTP AT ALL\r\n\r\n");
  EXPECT_EQ(client.read().result(), bhttp::status::bad_request);
  EXPECT_TRUE(client.closedByServer());
}

// A body whose end Beast would take otherwise than a proxy in front that reads the
// Transfer-Encoding as chunked: the request hidden in the chunk must never run.
TEST_F(ServerTest, AnswersARequestWhoseBodyEndIsUnknownAndClosesBeforeItsBodyRuns) {
  const std::string hidden = "GET /static/hello.txt HTTP/1.1\r\nHost: x\r\n\r\n";
  // The hidden request is 43 bytes long, so this line is "2b\r\n".
  const std::string sizeLine = (std::ostringstream() << std::hex << hidden.size()).str() + "\r\n";
  const std::string chunk = sizeLine + hidden + "\r\n0\r\n\r\n";
  // Claims only the 4 bytes of "2b\r\n" as the body. A reader going by this length would take the
  // hidden GET for the next request, while one going by the chunks would see it as data.
  const std::string lengthOfSizeLine =
      "Content-Length: " + std::to_string(sizeLine.size()) + "\r\n";
  struct Case {
    std::string version;
    std::string fields;
    bhttp::status answer;
  };
  // The last case differs in its answer: chunked comes last, so the end of the body is known, but
  // the gzip coding is not supported, hence 501 instead of 400.
  for (const Case& c : {
           Case{"1.1", "Transfer-Encoding: xchunked\r\n", bhttp::status::bad_request},
           Case{"1.1", "Transfer-Encoding: chunked, identity\r\n", bhttp::status::bad_request},
           Case{"1.1", "Transfer-Encoding: chunked, chunked\r\n", bhttp::status::bad_request},
           Case{"1.1", "Transfer-Encoding: xchunked\r\n" + lengthOfSizeLine,
                bhttp::status::bad_request},
           Case{"1.1", lengthOfSizeLine + "Transfer-Encoding: chunked\r\n",
                bhttp::status::bad_request},
           Case{"1.1", "Transfer-Encoding: chunked\r\n" + lengthOfSizeLine,
                bhttp::status::bad_request},
           Case{"1.0", "Transfer-Encoding: chunked\r\n", bhttp::status::bad_request},
           Case{"1.1", "Transfer-Encoding: gzip, chunked\r\n", bhttp::status::not_implemented},
       }) {
    HttpConnection client = connect();
    client.sendRaw("POST /echo HTTP/" + c.version + "\r\nHost: x\r\n" + c.fields + "\r\n" + chunk);
    EXPECT_EQ(client.read().result(), c.answer) << c.fields;
    EXPECT_TRUE(client.closedByServer()) << c.fields;
  }

  // The counterpart: a plain chunked body is still accepted, and its end is found exactly, since
  // the same connection serves another request.
  HttpConnection client = connect();
  client.sendRaw(
      "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nping\r\n0\r\n\r\n");
  EXPECT_EQ(client.read().body(), "ping");
  EXPECT_EQ(client.ask(makeRequest(bhttp::verb::get, "/static/hello.txt")).body(),
            "hello, world\n");
}

// Both wait out the same one-second limits side by side.
TEST_F(ServerTest, ClosesClientsThatStallInTheHeaderOrInAnUpload) {
  HttpConnection slowHeader = connect();
  HttpConnection slowBody = connect();
  slowHeader.sendRaw("GET /echo HTTP/1.1\r\nHost: x\r\n");  // never finished
  slowBody.sendRaw(
      "PUT /upload HTTP/1.1\r\nHost: x\r\nX-Name: slow.bin\r\nContent-Length: 1000\r\n\r\n" +
      std::string(100, 'x'));

  EXPECT_TRUE(slowHeader.closedByServer());
  EXPECT_TRUE(slowBody.closedByServer());
  // The abort is reported from an I/O thread, possibly after the client has seen the close, so
  // wait for it before looking for the file.
  ASSERT_TRUE(uploads_.waitFor([&] { return !uploads_.aborted.empty(); }));
  EXPECT_FALSE(fs::exists(root_ / "uploads" / "slow.bin"));
}

TEST_F(ServerTest, TakesAnswersFromOtherThreadsAndAnswers500ForAForgottenResponder) {
  HttpConnection client = connect();
  // /later answers from a helper thread after its handler has returned; /forgets drops its
  // responder without sending anything.
  const Reply late = client.ask(makeRequest(bhttp::verb::get, "/later"));
  const Reply forgotten = client.ask(makeRequest(bhttp::verb::get, "/forgets"));
  EXPECT_EQ(late.body(), "late");
  EXPECT_EQ(forgotten.result(), bhttp::status::internal_server_error);
  EXPECT_EQ(field(forgotten, bhttp::field::server), "test-server/1");
}

TEST_F(ServerTest, NamesThePortWhenItCannotListen) {
  ServerOptions clash = options();
  clash.port = server_->port();
  // Stands outside the try block: the clash has to surface in start(), not in the constructor.
  Server second{clash, Router{}};
  try {
    second.start();
    FAIL() << "a second server listened on a port in use";
  } catch (const BindError& e) {
    EXPECT_NE(std::string(e.what()).find("port " + std::to_string(clash.port)), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace http::testing
