// The pages the net disk's web layer writes by itself, as a browser gets them over HTTP.
#include "NetdiskServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::HttpClient;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;

TEST(PagesHttp, RequestOfASessionThatIsGoneGetsTheInvalidSessionPage) {
  NetdiskServer server;
  HttpClient client(server.port());
  NetdiskPage page = server.open(client);
  page.sid = std::string(32, '0');
  auto reply = testing_support::postEvents(client, page, 1, "[]");
  ASSERT_EQ(reply.status, 200) << reply.body;
  std::string html = ui::Json::parse(reply.body).at("page");
  EXPECT_NE(html.find("欢迎您再次使用"), std::string::npos) << html;
  EXPECT_NE(html.find("点击这里访问PindleVaultra"), std::string::npos) << html;
}

// The node that held the session has died and another answers, or the visitor has left: the
// upload is refused with the invalid-session page, which the upload dialog shows as the page.
TEST(PagesHttp, UploadForASessionThatIsGoneGetsTheInvalidSessionPage) {
  NetdiskServer server;
  HttpClient client(server.port());
  NetdiskPage left = server.open(client);
  NetdiskServer::post(client, left, "[" + testing_support::event("click", left.id("lbExit")) + "]");
  NetdiskPage unknown = server.open(client);
  unknown.sid = std::string(32, '0');
  for (const NetdiskPage* page : {&unknown, &left}) {
    auto reply =
        client.request(boost::beast::http::verb::put,
                       "/upload?sid=" + page->sid + "&id=" + std::to_string(page->id("upFile")),
                       "some bytes", {{"Cookie", page->cookie}, {"X-File-Name", "a.txt"}});
    ASSERT_EQ(reply.status, 404) << reply.body;
    const auto answer = ui::Json::parse(reply.body);
    ASSERT_TRUE(answer.contains("page")) << reply.body;
    const std::string html = answer.at("page");
    EXPECT_NE(html.find("欢迎您再次使用"), std::string::npos) << html;
    EXPECT_NE(html.find("点击这里访问PindleVaultra"), std::string::npos) << html;
  }
}

}  // namespace
