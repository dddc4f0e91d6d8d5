// Sessions over the real server: independence, ordering, replay, questions, ending, bad input.
#include "ToolkitServer.h"

#include "base/Log.h"
#include "ui/protocol/Json.h"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::captionSet;
using testing_support::componentId;
using testing_support::HttpClient;
using testing_support::kFailedStartText;
using testing_support::kInvalidSessionText;
using testing_support::kPageLinkText;
using testing_support::OpenPage;
using testing_support::ToolkitServer;
namespace bhttp = boost::beast::http;

// `extra` is pasted in before the closing brace, so it must start with a comma: type "change", id
// 7 and ,"text":"one" give {"t":"change","id":7,"text":"one"}.
std::string event(const std::string& type, std::uint32_t id, const std::string& extra = {}) {
  return "{\"t\":\"" + type + "\",\"id\":" + std::to_string(id) + extra + "}";
}

ui::Json json(const testing_support::HttpReply& reply) {
  return ui::Json::parse(reply.body);
}

TEST(SessionHttp, EveryPageLoadHasItsOwnSession) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage first = server.open(client);
  // The first page's cookie makes this the same browser, so what differs between the two pages is
  // the session alone.
  OpenPage second = server.open(client, first.cookie);  // a second tab of the same browser
  EXPECT_NE(first.sid, second.sid);
  EXPECT_EQ(first.sid.size(), 32U) << "128 random bits";
  // Ids read from the first page are used for the second as well, which works because both show
  // the same form with the same component ids.
  auto edit = componentId(first.ops, "edName"), go = componentId(first.ops, "btnGo");
  auto label = componentId(first.ops, "lbOut");
  // Both events travel in one request and run in their order, so the click already sees the new
  // text.
  auto reply = json(server.post(
      client, first, 1,
      "[" + event("change", edit, ",\"text\":\"one\"") + "," + event("click", go) + "]"));
  EXPECT_EQ(captionSet(reply, label), "Hello, one");
  reply = json(server.post(client, second, 1, "[" + event("click", go) + "]"));
  EXPECT_EQ(captionSet(reply, label), "Hello, ") << "the other tab's edit is its own";
}

TEST(SessionHttp, RequestsRunInSequenceOrderWhateverTheirArrival) {
  ToolkitServer server;
  // Two connections are needed: request 2 stays unanswered on b until request 1 has come in on a.
  HttpClient a(server.port()), b(server.port());
  OpenPage page = server.open(a);
  auto start = componentId(page.ops, "btnStart"), timer = componentId(page.ops, "tmTick");
  auto ticks = componentId(page.ops, "lbTicks");
  // The tick (2) is sent first; it only counts if the start (1) ran before it.
  auto later = std::async(std::launch::async, [&] {
    // Appended rather than "[" + event(...): GCC 12 warns of an overlap (-Wrestrict) that is not.
    std::string events = "[";
    events += event("timer", timer);
    events += "]";
    return server.post(b, page, 2, events);
  });
  // Gives request 2 time to arrive first. Should it be slower, the test still passes but no longer
  // shows the reordering.
  std::this_thread::sleep_for(100ms);
  auto first = server.post(a, page, 1, "[" + event("click", start) + "]");
  EXPECT_EQ(first.status, 200);
  auto second = later.get();
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(captionSet(json(second), ticks), "1");
}

// A task of the workers that throws is logged, and its thread goes on with the next: more
// failing tasks than there are threads leave the server answering.
TEST(SessionHttp, WorkerTasksThatThrowAreLoggedAndTheWorkersGoOn) {
  ToolkitServer server;
  // The mutex, the condition variable and the counter are declared before the capture whose
  // callback uses them, so they are destroyed after it.
  std::mutex linesMutex;
  std::condition_variable logged;
  int failures = 0;
  const base::LogCapture capture([&](const std::string& line) {
    // Both texts must be in the line, so that other log lines written meanwhile are not counted.
    if (line.find("event=handler_failed") == std::string::npos ||
        line.find("a task that fails") == std::string::npos) {
      return;
    }
    std::lock_guard lock(linesMutex);
    ++failures;
    logged.notify_all();
  });
  constexpr int kFailing = 16;
  for (int i = 0; i < kFailing; ++i) {
    boost::asio::post(server.workers(), [] { throw std::runtime_error("a task that fails"); });
  }
  {
    // The predicate covers tasks that finished before the wait began. The block ends the lock
    // early, since a thread that logs a matching line later needs the same mutex in the callback.
    std::unique_lock lock(linesMutex);
    EXPECT_TRUE(logged.wait_for(lock, 1min, [&] { return failures == kFailing; })) << failures;
  }

  HttpClient client(server.port());
  OpenPage page = server.open(client);
  auto go = componentId(page.ops, "btnGo");
  EXPECT_EQ(server.post(client, page, 1, "[" + event("click", go) + "]").status, 200);
}

TEST(SessionHttp, RepeatedRequestGetsTheSameAnswerAndStaleOneIsRefused) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  auto start = componentId(page.ops, "btnStart"), timer = componentId(page.ops, "tmTick");
  server.post(client, page, 1, "[" + event("click", start) + "]");
  auto tick = server.post(client, page, 2, "[" + event("timer", timer) + "]");
  // The same number brings back the stored answer. Had the timer event run again, the tick count
  // in the answer would have moved on.
  auto again = server.post(client, page, 2, "[" + event("timer", timer) + "]");
  EXPECT_EQ(again.body, tick.body) << "a retry must not run the events twice";
  // Number 1 lies behind the last answered one, and its answer is no longer given. The refusal
  // does not disturb the order: 3 is still accepted as the next.
  EXPECT_EQ(server.post(client, page, 1, "[]").status, 409);
  EXPECT_EQ(server.post(client, page, 3, "[]").status, 200);
}

TEST(SessionHttp, QuestionCallbackRunsOnce) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  auto ask = componentId(page.ops, "btnAsk"), label = componentId(page.ops, "lbOut");
  auto asked = json(server.post(client, page, 1, "[" + event("click", ask) + "]"));
  // The message box exists only since the click, so its id comes from the answer to the click and
  // not from the page's first ops.
  auto box = componentId(asked, "MessageBox");
  auto answer = "[" + event("answer", box, ",\"button\":\"Yes\"") + "]";
  EXPECT_EQ(captionSet(json(server.post(client, page, 2, answer)), label), "answer: Yes");
  // A new sequence number makes this a fresh request rather than a replay. The event is processed,
  // but the question has already been answered, so the callback does not run and no ops come back.
  auto repeated = json(server.post(client, page, 3, answer));
  EXPECT_TRUE(repeated["ops"].empty());
}

TEST(SessionHttp, UnknownSessionGetsTheInvalidSessionPage) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  page.sid = std::string(32, '0');
  auto reply = json(server.post(client, page, 1, "[]"));
  // The refusal comes as JSON whose "page" member holds the HTML to show, in place of a list of
  // ops.
  ASSERT_TRUE(reply.contains("page"));
  EXPECT_NE(reply["page"].get<std::string>().find(kInvalidSessionText), std::string::npos);
}

TEST(SessionHttp, TerminatedSessionGivesFarewellThenInvalidSessionPage) {
  // A short grace period keeps the wait at the end of the test short.
  ToolkitServer server([](ui::Settings& s) { s.terminateGrace = 100ms; });
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  auto exit = componentId(page.ops, "btnExit");
  auto farewell = json(server.post(client, page, 1, "[" + event("click", exit) + "]"));
  ASSERT_TRUE(farewell.contains("page"));
  std::string html = farewell["page"];
  EXPECT_NE(html.find("bye"), std::string::npos);
  EXPECT_NE(html.find(kPageLinkText), std::string::npos);
  // An ended session no longer answers its page, whether or not the grace period is over and the
  // object has been freed.
  auto after = json(server.post(client, page, 2, "[]"));
  EXPECT_NE(after["page"].get<std::string>().find(kInvalidSessionText), std::string::npos);
  // Polls for about a second at most, ten times the grace period, and stops as soon as the session
  // can no longer be found.
  for (int i = 0; i < 100 && server.sessions().find(*ui::SessionId::parse(page.sid)); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.sessions().find(*ui::SessionId::parse(page.sid)), nullptr)
      << "freed after the grace period";
}

TEST(SessionHttp, IdleSessionEndsAndItsCacheFolderGoes) {
  // The lookup and the folder check below must come within these 300 ms of the last request, or
  // the session may already have ended.
  ToolkitServer server([](ui::Settings& s) { s.sessionTimeout = 300ms; });
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  ASSERT_EQ(server.post(client, page, 1, "[]").status, 200);  // spoken: the idle time-out holds
  auto upload = componentId(page.ops, "upTest");
  // The upload gives the session a file to keep, so that there is a cache folder whose removal can
  // be observed.
  auto put =
      client.request(bhttp::verb::put, "/upload?sid=" + page.sid + "&id=" + std::to_string(upload),
                     "hello", {{"Cookie", page.cookie}, {"X-File-Name", "a.txt"}});
  ASSERT_EQ(put.status, 200) << put.body;
  // Only a copy of the path is kept, since the session itself is expected to go.
  auto cache = server.sessions().find(*ui::SessionId::parse(page.sid))->cachePath();
  ASSERT_TRUE(std::filesystem::exists(cache));
  // Waits up to about two seconds, well past the time-out, and ends early once the folder is gone.
  for (int i = 0; i < 200 && std::filesystem::exists(cache); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(std::filesystem::exists(cache));
  auto after = json(server.post(client, page, 2, "[]"));
  EXPECT_NE(after["page"].get<std::string>().find(kInvalidSessionText), std::string::npos);
}

TEST(SessionHttp, UploadArrivesAsTheCompletionEvent) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  auto upload = componentId(page.ops, "upTest"), label = componentId(page.ops, "lbOut");
  // An upload takes two steps: the PUT stores the bytes and returns a token, and the "uploaded"
  // event carrying that token then tells the form. The file name travels percent-encoded as UTF-8
  // and is decoded for the caption, where 5 is the number of bytes in "12345".
  auto put =
      client.request(bhttp::verb::put, "/upload?sid=" + page.sid + "&id=" + std::to_string(upload),
                     "12345", {{"Cookie", page.cookie}, {"X-File-Name", "%E6%8A%A5%E5%91%8A.txt"}});
  ASSERT_EQ(put.status, 200) << put.body;
  std::string token = json(put)["token"];
  auto done = json(server.post(
      client, page, 1, "[" + event("uploaded", upload, ",\"token\":\"" + token + "\"") + "]"));
  EXPECT_EQ(captionSet(done, label), "uploaded 报告.txt 5");
  // The session id is right, but the cookie is another browser's: knowing the id alone is not
  // enough to upload into a session.
  auto foreign = client.request(
      bhttp::verb::put, "/upload?sid=" + page.sid + "&id=" + std::to_string(upload), "x",
      {{"Cookie", "nd_browser=" + std::string(32, 'a')}, {"X-File-Name", "b.txt"}});
  EXPECT_EQ(foreign.status, 403);
}

TEST(SessionHttp, SessionThatCannotStartGetsTheExceptionPage) {
  ToolkitServer server;
  // Set before the first load, so the page request itself fails and gets a plain 500 with HTML,
  // not a JSON answer. The message is escaped before it is put into the page.
  server.app().failStartsWith("no <db> & more");
  HttpClient client(server.port());
  auto reply = client.get("/");
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find(kFailedStartText), std::string::npos);
  EXPECT_NE(reply.body.find("no &lt;db&gt; &amp; more"), std::string::npos);
  EXPECT_EQ(server.sessions().size(), 0U);
}

TEST(SessionHttp, BadInputIsRefusedClearlyAndTheSessionGoesOn) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  // Sends the body exactly as given, since most cases need text that is not a well-formed request.
  auto post = [&](const std::string& body, const std::string& cookie) {
    return client.request(bhttp::verb::post, "/events", body, {{"Cookie", cookie}}).status;
  };
  std::string sid = "\"sid\":\"" + page.sid + "\"";
  // Copying a value nested this deep once overflowed the stack of the thread that read it.
  const std::string deepHead = "{" + sid + ",\"seq\":1,\"events\":";
  // Fills the body to exactly 256 KiB: with a head of 59 characters, depth is (262144 - 59 - 1) /
  // 2 = 131042, and head, brackets and the closing brace add up to 262144. The body is thus judged
  // for its nesting (400) and not for its size (413).
  const std::size_t depth = (std::size_t{256} * 1024 - deepHead.size() - 1) / 2;
  // Malformed content expects 400, a missing or foreign cookie 403 and a body over the limit 413.
  // The byte \xff can occur nowhere in valid UTF-8.
  struct Case {
    const char* what;
    std::string body;
    std::string cookie;
    int status;
  } cases[] = {
      {"malformed JSON", "{" + sid + ",", page.cookie, 400},
      {"not an object", "[1,2]", page.cookie, 400},
      {"no sequence number", "{" + sid + ",\"events\":[]}", page.cookie, 400},
      {"sequence number zero", "{" + sid + ",\"seq\":0,\"events\":[]}", page.cookie, 400},
      {"events not a list", "{" + sid + ",\"seq\":1,\"events\":{}}", page.cookie, 400},
      {"event without type", "{" + sid + ",\"seq\":1,\"events\":[{\"id\":1}]}", page.cookie, 400},
      {"invalid UTF-8",
       "{" + sid + ",\"seq\":1,\"events\":[{\"t\":\"change\",\"id\":3,\"text\":\"\xff\"}]}",
       page.cookie, 400},
      {"events nested as deep as the body's size allows",
       deepHead + std::string(depth, '[') + std::string(depth, ']') + "}", page.cookie, 400},
      {"no cookie", "{" + sid + ",\"seq\":1,\"events\":[]}", "", 403},
      {"foreign cookie", "{" + sid + ",\"seq\":1,\"events\":[]}",
       "nd_browser=" + std::string(32, 'b'), 403},
      {"oversized body",
       "{" + sid + ",\"seq\":1,\"events\":[],\"pad\":\"" + std::string(300000, 'x') + "\"}",
       page.cookie, 413},
  };
  // No refusal may use up a sequence number, although several bodies carry number 1: the good
  // request after the loop still goes out as number 1 and is accepted.
  for (const auto& c : cases) {
    EXPECT_EQ(post(c.body, c.cookie), c.status) << c.what;
  }
  // Unknown controls and unknown event types are ignored.
  auto ignored =
      server.post(client, page, 1, "[" + event("click", 99999) + "," + event("zap", 2) + "]");
  EXPECT_EQ(ignored.status, 200);
  // Number 2 follows the request with the ignored events, so that one counted as handled and left
  // the form working.
  auto go = componentId(page.ops, "btnGo"), label = componentId(page.ops, "lbOut");
  EXPECT_EQ(captionSet(json(server.post(client, page, 2, "[" + event("click", go) + "]")), label),
            "Hello, ");
}

}  // namespace
