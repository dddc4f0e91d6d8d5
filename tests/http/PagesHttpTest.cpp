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

}  // namespace
