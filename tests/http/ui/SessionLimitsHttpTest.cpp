// What one visitor can make the server keep: limits on new pages (in total and per address,
// where only pages that never spoke count), the short life of a silent page, the deadline of a
// request held back for a predecessor, requests from pages of other origins, and framing.
#include "ToolkitServer.h"

#include "ui/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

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
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

bool isBusyPage(const HttpReply& reply, const ui::Settings& settings) {
  return reply.status == 503 && reply.header("content-type").starts_with("text/plain") &&
         !reply.header("retry-after").empty() && reply.header("set-cookie").empty() &&
         reply.body == settings.busyMessage + "\n";
}

TEST(SessionLimitsHttp, NewPagesPastALimitGetAShortBusyPageAndMakeNoSession) {
  const struct {
    const char* limit;
    std::size_t total;
    std::size_t perAddress;
    bool otherAddressServed;
  } cases[] = {
      {"per address", 100, 3, true},
      {"in total", 3, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    ToolkitServer server([&](ui::Settings& s) {
      s.maxSessions = c.total;
      s.maxSilentSessionsPerAddress = c.perAddress;
    });
    HttpClient client(server.port());
    for (int i = 0; i < 3; ++i) server.open(client);
    for (int i = 0; i < 20; ++i) {
      auto refused = client.get("/");
      ASSERT_TRUE(isBusyPage(refused, server.app().settings()))
          << refused.status << " " << refused.body;
    }
    EXPECT_EQ(server.sessions().size(), 3U);
    HttpClient fromIpv6(server.port(), "::1");
    EXPECT_EQ(fromIpv6.get("/").status == 200, c.otherAddressServed);
  }
}

TEST(SessionLimitsHttp, PagesThatSpeakDoNotCountAgainstTheirAddress) {
  ToolkitServer server([](ui::Settings& s) { s.maxSilentSessionsPerAddress = 2; });
  HttpClient client(server.port());
  // An office behind one address: many working pages.
  for (int i = 0; i < 30; ++i) {
    OpenPage page = server.open(client);
    ASSERT_EQ(server.post(client, page, 1, "[]").status, 200);
  }
  server.open(client);
  OpenPage silent = server.open(client);
  EXPECT_EQ(client.get("/").status, 503) << "two silent pages are the address's limit";
  ASSERT_EQ(server.post(client, silent, 1, "[]").status, 200);
  EXPECT_EQ(client.get("/").status, 200) << "the page that spoke gave its place back";
}

TEST(SessionLimitsHttp, SilentSessionsEndAfterTheShortTimeOutSpokenOnesStay) {
  ToolkitServer server([](ui::Settings& s) {
    s.silentSessionTimeout = 200ms;
    s.maxSilentSessionsPerAddress = 1;
  });
  HttpClient client(server.port());
  OpenPage spoken = server.open(client);
  ASSERT_EQ(server.post(client, spoken, 1, "[]").status, 200);
  OpenPage silent = server.open(client);
  EXPECT_EQ(client.get("/").status, 503);

  ASSERT_TRUE(eventually([&] { return !server.sessions().find(silent.sid); }));
  auto gone = ui::Json::parse(server.post(client, silent, 1, "[]").body);
  EXPECT_NE(gone.value("page", "").find(kInvalidSessionText), std::string::npos);
  EXPECT_EQ(client.get("/").status, 200) << "the silent session's place is free again";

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
  ASSERT_TRUE(eventually([&] { return server.sessions().size() == 0; }));
  EXPECT_EQ(client.get("/").status, 200) << "the silent page's place is free again";
  auto gone = ui::Json::parse(server.post(client, silent, 1, "[]").body);
  EXPECT_NE(gone.value("page", "").find(kInvalidSessionText), std::string::npos);
}

TEST(SessionLimitsHttp, AHeldBackRequestIsRefusedAfterItsDeadline) {
  std::future<HttpReply> held;  // outlives the server, which answers it when it stops
  ToolkitServer server([](ui::Settings& s) { s.heldRequestTimeout = 200ms; });
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  held = std::async(std::launch::async, [port = server.port(), page] {
    HttpClient early(port);
    return testing_support::postEvents(early, page, 2, "[]");  // 1 never comes
  });
  ASSERT_EQ(held.wait_for(20s), std::future_status::ready) << "the request waits for ever";
  HttpReply refused = held.get();
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body.find("out of order"), std::string::npos);

  EXPECT_EQ(server.post(client, page, 1, "[]").status, 200) << "the session goes on";
  EXPECT_EQ(server.post(client, page, 2, "[]").status, 200);
}

TEST(SessionLimitsHttp, EventsAndUploadsFromPagesOfAnotherOriginAreRefused) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(server.port() + 1);
  const auto upload = componentId(page.ops, "upTest");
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
    const std::uint64_t next = c.status == 200 ? seq + 1 : seq + 1000;  // refused: never run
    auto events = client.request(
        bhttp::verb::post, "/events",
        "{\"sid\":\"" + page.sid + "\",\"seq\":" + std::to_string(next) + ",\"events\":[]}",
        headers);
    EXPECT_EQ(events.status, c.status) << events.body;
    if (events.status == 200) seq = next;
    headers["X-File-Name"] = "a.txt";
    auto put = client.request(bhttp::verb::put,
                              "/upload?sid=" + page.sid + "&id=" + std::to_string(upload), "hello",
                              headers);
    EXPECT_EQ(put.status, c.status) << put.body;
  }
}

TEST(SessionLimitsHttp, EveryAnswerForbidsFramingByOtherSites) {
  ToolkitServer server([](ui::Settings& s) { s.maxSessions = 1; });
  HttpClient client(server.port());
  for (const char* target : {"/", "/", "/client/runtime.js", "/nowhere", "/events"}) {
    auto reply = client.get(target);
    EXPECT_EQ(reply.header("content-security-policy"), "frame-ancestors 'self'")
        << target << " answered " << reply.status;
  }
}

}  // namespace
