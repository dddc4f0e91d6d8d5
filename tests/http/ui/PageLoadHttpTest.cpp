// A page load answers from the page rendered once for its second and keeps a small record; the
// session is built when the page first speaks.
#include "ToolkitServer.h"

#include "ui/protocol/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::captionSet;
using testing_support::componentId;
using testing_support::HttpClient;
using testing_support::kFailedStartText;
using testing_support::kInvalidSessionText;
using testing_support::OpenPage;
using testing_support::ToolkitServer;

ui::Json json(const testing_support::HttpReply& reply) {
  return ui::Json::parse(reply.body);
}

std::string click(std::uint32_t id) {
  return "[{\"t\":\"click\",\"id\":" + std::to_string(id) + "}]";
}

// The page is rendered when it is loaded, the session built when the page first speaks: one
// that cannot be built then answers with the exception page, and ends.
TEST(PageLoadHttp, APageWhoseSessionCannotBeBuiltGetsTheExceptionPageForItsFirstRequest) {
  ToolkitServer server([](ui::Settings& s) { s.terminateGrace = 100ms; });
  HttpClient client(server.port());
  OpenPage page = server.open(client);
  server.app().failStartsWith("no <db> & more");
  for (int attempt = 0; attempt < 2; ++attempt) {  // a retry of the request too
    auto reply = json(server.post(client, page, 1, "[]"));
    ASSERT_TRUE(reply.contains("page")) << reply.dump();
    const std::string html = reply["page"];
    EXPECT_NE(html.find(kFailedStartText), std::string::npos);
    EXPECT_NE(html.find("no &lt;db&gt; &amp; more"), std::string::npos);
  }
  for (int i = 0; i < 100 && server.sessions().size() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.sessions().size(), 0U);
  auto after = json(server.post(client, page, 2, "[]"));
  EXPECT_NE(after.value("page", "").find(kInvalidSessionText), std::string::npos);
}

TEST(PageLoadHttp, PagesLoadedTogetherShowTheSameFormUnderIdsOfTheirOwn) {
  ToolkitServer server;
  HttpClient client(server.port());
  OpenPage first = server.open(client);
  OpenPage second = server.open(client);
  EXPECT_NE(first.sid, second.sid);
  EXPECT_EQ(first.ops, second.ops);
  EXPECT_EQ(first.html.substr(0, first.html.find(first.sid)),
            second.html.substr(0, second.html.find(second.sid)));
  auto go = componentId(second.ops, "btnGo"), label = componentId(second.ops, "lbOut");
  auto reply = json(server.post(client, second, 1, click(go)));
  EXPECT_EQ(captionSet(reply, label), "Hello, ") << "the second page's session was built as shown";
  reply = json(server.post(client, first, 1, click(go)));
  EXPECT_EQ(captionSet(reply, label), "Hello, ");
}

}  // namespace
