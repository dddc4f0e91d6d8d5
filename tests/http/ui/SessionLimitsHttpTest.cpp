// What one visitor can make the server keep: limits on new pages (in total, per address, and
// per address among pages that never spoke), the sessions that give their places up to new
// pages, the short life of a silent page, the deadline of a request held back for a
// predecessor, requests from pages of other origins, and framing.
#include "ToolkitServer.h"

#include "ui/protocol/Json.h"
#include "ui/session/SessionRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::componentId;
using testing_support::HttpClient;
using testing_support::HttpReply;
using testing_support::kInvalidSessionText;
using testing_support::OpenPage;
using testing_support::ToolkitServer;
namespace bhttp = boost::beast::http;

// Polls `condition` for up to five seconds.
template <class Condition>
bool eventually(Condition condition) {
  // Up to 500 rounds with a 10 ms sleep make the five seconds, plus whatever the condition itself
  // takes. It is asked once more after the last sleep, so a change during that sleep still counts.
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// Every part must hold, the missing Set-Cookie included: a refused visitor is given no cookie,
// because no session was made for it. The message comes from the server's own settings, and the
// body ends with one newline after it.
bool isBusyPage(const HttpReply& reply, const ui::Settings& settings) {
  return reply.status == 503 && reply.header("content-type").starts_with("text/plain") &&
         !reply.header("retry-after").empty() && reply.header("set-cookie").empty() &&
         reply.body == settings.busyMessage + "\n";
}

// An answer without a "page" member falls back to the empty default, in which the text is not
// found, so an ordinary answer to events gives false.
bool isInvalidSessionAnswer(const HttpReply& reply) {
  return ui::Json::parse(reply.body).value("page", "").find(kInvalidSessionText) !=
         std::string::npos;
}

// No session here has been idle for the default idleBeforeEviction, so none gives way.
TEST(SessionLimitsHttp, NewPagesPastALimitGetAShortBusyPageAndMakeNoSession) {
  // Each case sets one limit to 3 and leaves the other two at 100, so a refusal can only come from
  // the limit it names. Only the total counts across addresses, which is why only that case also
  // turns the second address away.
  const struct {
    const char* limit;
    std::size_t total;
    std::size_t perAddress;
    std::size_t silentPerAddress;
    bool speak;
    bool otherAddressServed;
  } cases[] = {
      {"silent per address", 100, 100, 3, false, true},
      {"per address, pages that spoke", 100, 3, 100, true, true},
      {"in total", 3, 100, 100, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    ToolkitServer server([&](ui::Settings& s) {
      s.maxSessions = c.total;
      s.maxSessionsPerAddress = c.perAddress;
      s.maxSilentSessionsPerAddress = c.silentPerAddress;
    });
    HttpClient client(server.port());
    for (int i = 0; i < 3; ++i) {
      OpenPage page = server.open(client);
      if (c.speak) {
        ASSERT_EQ(server.post(client, page, 1, "[]").status, 200);
      }
    }
    // The refusal is repeated to show that refused requests neither wear the limit down nor leave
    // anything behind; the size of 3 below would give away a session made by any of them.
    for (int i = 0; i < 20; ++i) {
      auto refused = client.get("/");
      ASSERT_TRUE(isBusyPage(refused, server.app().settings()))
          << refused.status << " " << refused.body;
    }
    EXPECT_EQ(server.sessions().size(), 3U);
    // The IPv6 loopback counts as a different address from the first client's, so the per-address
    // counts start at zero for it while the total of 3 is already used up.
    HttpClient fromIpv6(server.port(), "::1");
    EXPECT_EQ(fromIpv6.get("/").status == 200, c.otherAddressServed);
  }
}

TEST(SessionLimitsHttp, PagesThatSpeakDoNotCountAgainstTheirAddress) {
  ToolkitServer server([](ui::Settings& s) { s.maxSilentSessionsPerAddress = 2; });
  HttpClient client(server.port());
  // An office behind one address: many working pages.
  for (int i = 0; i < 30; ++i) {
    // Each page speaks before the next one opens, so at most one is silent at a time and thirty of
    // them pass a silent limit of 2.
    OpenPage page = server.open(client);
    ASSERT_EQ(server.post(client, page, 1, "[]").status, 200);
  }
  server.open(client);
  OpenPage silent = server.open(client);
  EXPECT_EQ(client.get("/").status, 503) << "two silent pages are the address's limit";
  // One post turns a silent page into a spoken one: the address's silent count goes from 2 to 1,
  // and the next page fits again.
  ASSERT_EQ(server.post(client, silent, 1, "[]").status, 200);
  EXPECT_EQ(client.get("/").status, 200) << "the page that spoke gave its place back";
}

// The session that gives way is the longest-idle one of the address that holds the most; the
// page of the address that holds one, idle longer still, is left alone.
TEST(SessionLimitsHttp, ANewPagePastALimitTakesThePlaceOfTheLongestIdleSessionOfTheHeaviest) {
  // In the first case the heavy address holds its 3 and asks for a fourth. In the second the 4
  // places in total are full, 3 heavy and 1 light, and the newcomer comes from the light address;
  // the heavy one must still pay for it.
  const struct {
    const char* limit;
    std::size_t total;
    const char* newcomer;
  } cases[] = {
      {"per address", 100, "127.0.0.1"},
      {"in total", 4, "::1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    ToolkitServer server([&](ui::Settings& s) {
      s.maxSessions = c.total;
      s.maxSessionsPerAddress = 3;
      // With zero, a session may give way as soon as it is made; the default would protect these
      // young ones and the newcomer would get the busy page.
      s.idleBeforeEviction = 0ms;
    });
    HttpClient heavy(server.port()), light(server.port(), "::1");
    OpenPage lightPage = server.open(light);
    ASSERT_EQ(server.post(light, lightPage, 1, "[]").status, 200);
    std::vector<OpenPage> pages;
    for (int i = 0; i < 3; ++i) {
      pages.push_back(server.open(heavy));
      ASSERT_EQ(server.post(heavy, pages.back(), 1, "[]").status, 200);
    }
    // A second post from pages[1] and pages[2] makes pages[0] the longest idle of the heavy
    // address. The light page last spoke before all of them, so picking by idle time alone would
    // wrongly choose it.
    ASSERT_EQ(server.post(heavy, pages[1], 2, "[]").status, 200);
    ASSERT_EQ(server.post(heavy, pages[2], 2, "[]").status, 200);

    HttpClient newcomer(server.port(), c.newcomer);
    EXPECT_EQ(newcomer.get("/").status, 200);
    // One session went and one came: 1 light and 3 at the heavy address before, still 4 after.
    EXPECT_EQ(server.sessions().size(), 4U);
    EXPECT_TRUE(isInvalidSessionAnswer(server.post(heavy, pages[0], 2, "[]")))
        << "the heavy address's longest-idle session gave way";
    // An answer that carries the request's own number shows the session is alive. This page has
    // already used 1 and 2, the light page only 1, hence 3 here and 2 below.
    EXPECT_EQ(ui::Json::parse(server.post(heavy, pages[1], 3, "[]").body).value("seq", 0), 3);
    EXPECT_EQ(ui::Json::parse(server.post(light, lightPage, 2, "[]").body).value("seq", 0), 2);
  }
}

// New sessions of one address from many threads at once: the address's count stays exact,
// whether the sessions it holds give way or not.
TEST(SessionLimitsHttp, ABurstOfNewSessionsInParallelStaysWithinTheAddressLimit) {
  constexpr std::size_t kLimit = 50, kThreads = 8, kEach = 100;
  // With one hour no session becomes idle enough during the test, so creation is refused at 50.
  // With zero each new session past 50 pushes an older one out.
  const struct {
    const char* sessions;
    std::chrono::milliseconds idleBeforeEviction;
  } cases[] = {{"give no way", 1h}, {"give way", 0ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sessions);
    ToolkitServer server([&](ui::Settings& s) {
      s.maxSessionsPerAddress = kLimit;
      // All 800 attempts may be silent, so this limit stays out of the way and only the limit per
      // address is put to the test.
      s.maxSilentSessionsPerAddress = kThreads * kEach;
      s.idleBeforeEviction = c.idleBeforeEviction;
    });
    ui::SessionRegistry& sessions = server.sessions();
    // The registry is called directly, so the address is only a text to count by and no connection
    // has to come from it.
    const std::string address = "203.0.113.9";
    std::atomic<std::size_t> made = 0;
    // One slot per attempt: thread t writes only slots t * 100 to t * 100 + 99, so thread 2 at i =
    // 5 writes slot 205. The vector is not resized while the threads run, so they need no lock.
    std::vector<std::optional<ui::SessionId>> ids(kThreads * kEach);
    std::vector<std::thread> burst;
    for (std::size_t t = 0; t < kThreads; ++t) {
      burst.emplace_back([&, t] {
        for (std::size_t i = 0; i < kEach; ++i) {
          auto page = sessions.create(ui::SessionRunner::newBrowserKey(), address);
          if (!page) continue;
          ++made;
          ids[t * kEach + i] = page->id;
          // The result is ignored, since in the "give way" case another thread may already have
          // pushed this session out.
          if (i % 2 == 0) sessions.find(page->id);  // a built session as well as silent pages
        }
      });
    }
    // The ids and the counts may be read only after every thread is joined.
    for (auto& thread : burst) thread.join();
    EXPECT_EQ(sessions.size(), kLimit);
    if (c.idleBeforeEviction > 0ms) {
      // Nothing gave way, so each session that was made is still held and the two counts must
      // agree.
      EXPECT_EQ(made, kLimit);
      // Any id will do; the empty slots belong to attempts that were refused.
      const auto held =
          std::find_if(ids.begin(), ids.end(), [](auto& id) { return id.has_value(); });
      sessions.end(**held);
      EXPECT_TRUE(sessions.create(ui::SessionRunner::newBrowserKey(), address))
          << "the ended session's place is free";
      // The create above took the freed place, so the address is back at 50 and the next one is
      // refused.
      EXPECT_FALSE(sessions.create(ui::SessionRunner::newBrowserKey(), address));
    } else {
      // More sessions were made than are held, so some must have given way while the count stayed
      // at 50.
      EXPECT_GT(made, kLimit);
    }
  }
}

TEST(SessionLimitsHttp, SilentSessionsEndAfterTheShortTimeOutSpokenOnesStay) {
  ToolkitServer server([](ui::Settings& s) {
    // The silent limit of 1 makes the place visible from outside: the 503 below shows it taken,
    // the later 200 shows it free.
    s.silentSessionTimeout = 200ms;
    s.maxSilentSessionsPerAddress = 1;
  });
  HttpClient client(server.port());
  OpenPage spoken = server.open(client);
  ASSERT_EQ(server.post(client, spoken, 1, "[]").status, 200);
  OpenPage silent = server.open(client);
  EXPECT_EQ(client.get("/").status, 503);

  // Polled, because the time-out says only when the session may end, not the moment at which it is
  // cleared away.
  ASSERT_TRUE(
      eventually([&] { return !server.sessions().find(*ui::SessionId::parse(silent.sid)); }));
  auto gone = ui::Json::parse(server.post(client, silent, 1, "[]").body);
  EXPECT_NE(gone.value("page", "").find(kInvalidSessionText), std::string::npos);
  EXPECT_EQ(client.get("/").status, 200) << "the silent session's place is free again";

  // 400 ms is twice the silent time-out, so the spoken session would be gone by now if the short
  // limit still applied to it.
  std::this_thread::sleep_for(400ms);
  auto still = ui::Json::parse(server.post(client, spoken, 2, "[]").body);
  EXPECT_EQ(still.value("seq", 0), 2) << "a page that spoke keeps the long time-out";
}

TEST(SessionLimitsHttp, ALoadedPageNobodyAsksForKeepsItsPlaceUntilTheShortTimeOut) {
  ToolkitServer server([](ui::Settings& s) {
    s.silentSessionTimeout = 200ms;
    s.maxSilentSessionsPerAddress = 1;
  });
  HttpClient client(server.port());
  OpenPage silent = server.open(client);
  EXPECT_EQ(client.get("/").status, 503);
  EXPECT_EQ(server.sessions().size(), 1U);
  // The size is polled instead of looking the session up by its id, so that it has to end without
  // anybody asking for it.
  ASSERT_TRUE(eventually([&] { return server.sessions().size() == 0; }));
  EXPECT_EQ(client.get("/").status, 200) << "the silent page's place is free again";
  auto gone = ui::Json::parse(server.post(client, silent, 1, "[]").body);
  EXPECT_NE(gone.value("page", "").find(kInvalidSessionText), std::string::npos);
}

TEST(SessionLimitsHttp, AHeldBackRequestIsRefusedAfterItsDeadline) {
  // Locals are destroyed in reverse order, and a future from std::async blocks in its destructor
  // until its task ends. Declared after the server, it would wait for an answer while the server
  // was still holding the request.
  std::future<HttpReply> held;  // outlives the server, which answers it when it stops
  ToolkitServer server([](ui::Settings& s) { s.heldRequestTimeout = 200ms; });
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  // The port and the page are captured by value, because the task runs on another thread with a
  // client of its own.
  held = std::async(std::launch::async, [port = server.port(), page] {
    HttpClient early(port);
    return testing_support::postEvents(early, page, 2, "[]");  // 1 never comes
  });
  // The 20 seconds are only a generous margin over the 200 ms deadline. The assertion must stop
  // the test here, because get() would otherwise block on a request that is still held.
  ASSERT_EQ(held.wait_for(20s), std::future_status::ready) << "the request waits for ever";
  HttpReply refused = held.get();
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body.find("out of order"), std::string::npos);

  // The refused request did not use up its number: 1 and then 2 are both accepted afterwards.
  EXPECT_EQ(server.post(client, page, 1, "[]").status, 200) << "the session goes on";
  EXPECT_EQ(server.post(client, page, 2, "[]").status, 200);
}

TEST(SessionLimitsHttp, EventsAndUploadsFromPagesOfAnotherOriginAreRefused) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  // The port is part of an origin, so the same host on the next port is already another origin.
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(server.port() + 1);
  const auto upload = componentId(page.ops, "upTest");
  // Browsers send the origin "null" for pages with an opaque origin, such as sandboxed frames.
  // "same-site" is refused as well, since a sibling host or another port falls under it.
  const struct {
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {{{"Origin", elsewhere}}, 403},           {{{"Origin", "null"}}, 403},
      {{{"Sec-Fetch-Site", "same-site"}}, 403}, {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Origin", "http://" + host}}, 200},    {{{"Sec-Fetch-Site", "same-origin"}}, 200},
  };
  std::uint64_t seq = 0;
  for (const auto& c : cases) {
    auto headers = c.headers;
    headers["Host"] = host;
    headers["Cookie"] = page.cookie;
    SCOPED_TRACE(c.headers.begin()->first + ": " + c.headers.begin()->second);
    // The number moves on only with accepted posts: the four refused cases send 1000 + 1 - 1 =
    // 1000 while seq stays 0, and the two accepted ones send 1 and 2. A post wrongly let through
    // would carry a number out of order.
    const std::uint64_t next = c.status == 200 ? seq + 1 : seq + 1000;  // refused: never run
    auto events = client.request(
        bhttp::verb::post, "/events",
        "{\"sid\":\"" + page.sid + "\",\"seq\":" + std::to_string(next) + ",\"events\":[]}",
        headers);
    EXPECT_EQ(events.status, c.status) << events.body;
    if (events.status == 200) seq = next;
    // The upload goes out with the same origin headers, so both routes are held to the same
    // expectation.
    headers["X-File-Name"] = "a.txt";
    auto put = client.request(bhttp::verb::put,
                              "/upload?sid=" + page.sid + "&id=" + std::to_string(upload), "hello",
                              headers);
    EXPECT_EQ(put.status, c.status) << put.body;
  }
}

TEST(SessionLimitsHttp, EveryAnswerForbidsFramingByOtherSites) {
  // With one session allowed, the first "/" gets the page and the second the busy page. The other
  // targets add a static file, an unknown path and a GET of the path that takes posts, so refusals
  // and errors must carry the header too.
  ToolkitServer server([](ui::Settings& s) { s.maxSessions = 1; });
  HttpClient client(server.port());
  for (const char* target : {"/", "/", "/client/runtime.js", "/nowhere", "/events"}) {
    auto reply = client.get(target);
    EXPECT_EQ(reply.header("content-security-policy"), "frame-ancestors 'self'")
        << target << " answered " << reply.status;
  }
}

}  // namespace
