// Two netdisk processes behind HAProxy on loopback, sharing one database and one files folder,
// routed by the route cookie: a session stays on the process that made it, and when that
// process dies its visitor is told to start again, lands on the other and finds what was
// stored.
#include "BalancerProcess.h"
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "ServeProcess.h"
#include "TestStores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::BalancerProcess;
using testing_support::captionSet;
using testing_support::event;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::ServeProcess;
namespace fs = std::filesystem;

// The route cookie's value in a page's cookie, or empty.
std::string nodeOf(const NetdiskPage& page) {
  const std::string mark = "nd_node=";
  const auto at = page.cookie.find(mark);
  if (at == std::string::npos) return {};
  const auto from = at + mark.size();
  return page.cookie.substr(from, page.cookie.find(';', from) - from);
}

// Every text of `value` (an answer of events) that holds `part`.
void textsHolding(const ui::Json& value, const std::string& part, std::vector<std::string>& out) {
  if (value.is_string()) {
    if (value.get<std::string>().find(part) != std::string::npos) out.push_back(value);
  } else if (value.is_structured()) {
    for (const auto& item : value) textsHolding(item, part, out);
  }
}

// The cells of the rows an answer sends for the grid `grid`.
std::vector<std::string> gridCells(const ui::Json& answer, std::uint32_t grid) {
  std::vector<std::string> cells;
  for (const auto& op : answer.value("ops", ui::Json::array())) {
    if (op["op"] != "rows" || op["id"] != grid) continue;
    for (const auto& row : op["cells"]) {
      for (const auto& cell : row) cells.push_back(cell.is_string() ? cell.get<std::string>() : "");
    }
  }
  return cells;
}

// The address the download link dialog of the answer points at ("files/doc/…").
std::string downloadLink(const ui::Json& answer) {
  std::vector<std::string> html;
  textsHolding(answer, "href=\"files/", html);
  if (html.size() != 1) throw std::runtime_error("no single download link in " + answer.dump());
  const auto from = html[0].find("href=\"") + 6;
  return html[0].substr(from, html[0].find('"', from) - from);
}

std::string allBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) % 256);
  return bytes;
}

// Every page that starts a session names the node in the route cookie, for a browser that
// has none of our cookies yet and for one that has; without a node there is no such cookie.
TEST(RouteCookie, EveryNewSessionsPageSetsItWhenTheProcessHasANode) {
  NetdiskServer named([](app::ServerConfig& config) { config.node = "east-1"; });
  HttpClient browser(named.port());
  NetdiskPage first = NetdiskServer::open(browser);
  EXPECT_EQ(nodeOf(first), "east-1") << first.cookie;
  auto again = browser.get("/", {{"Cookie", first.cookie}});
  EXPECT_EQ(again.setCookies, std::vector<std::string>{"nd_node=east-1; HttpOnly; SameSite=Lax"});

  NetdiskServer alone;
  HttpClient other(alone.port());
  auto page = other.get("/");
  ASSERT_EQ(page.setCookies.size(), 1U);
  EXPECT_TRUE(page.setCookies[0].starts_with("nd_browser=")) << page.setCookies[0];
}

// On each store the processes can share: one SQLite file on this machine, or a database of
// the test cluster.
class ClusterHttp : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SKIP_UNLESS_PROGRAM_BUILT();
    haproxy_ = BalancerProcess::program();
    if (!haproxy_) {
      if (std::getenv("CI")) FAIL() << "haproxy is missing (scripts/install-deps installs it)";
      GTEST_SKIP() << "haproxy is missing: install Debian's haproxy (scripts/install-deps)";
    }
  }

  NetdiskFixture fixture_{GetParam()};
  std::optional<fs::path> haproxy_;
};

TEST_P(ClusterHttp, VisitorsOfADeadNodeStartAgainOnALiveOneAndFindWhatWasStored) {
  fixture_.addUser("ann", "secret");
  const fs::path database = fixture_.database();
  const fs::path program = testing_support::netdiskProgram();
  std::vector<std::unique_ptr<ServeProcess>> nodes;
  std::vector<BalancerProcess::Node> routes;
  for (const std::string name : {"a", "b"}) {
    nodes.push_back(std::make_unique<ServeProcess>(program, fixture_.root(), database,
                                                   std::vector<std::string>{"--node", name}));
    routes.push_back({name, nodes.back()->port()});
  }
  BalancerProcess balancer(*haproxy_, fixture_.root() / "balancer", routes);
  HttpClient browser(balancer.port());

  NetdiskPage page = NetdiskServer::open(browser);
  const std::string first = nodeOf(page);
  ASSERT_TRUE(first == "a" || first == "b") << "the route cookie names the node: " << page.cookie;
  NetdiskServer::signIn(browser, page, "ann", "secret");
  const std::string body = allBytes(300000);
  auto stored = NetdiskServer::upload(browser, page, "report.txt", body);
  ASSERT_NE(captionSet(stored, page.id("lbTopHint")).find("已成功上传"), std::string::npos)
      << stored.dump();
  EXPECT_EQ(nodeOf(page), first) << "the session's requests stay on its node";

  nodes[first == "a" ? 0 : 1]->kill();
  auto gone = NetdiskServer::post(browser, page, "[" + event("click", page.id("btnMyFile")) + "]");
  ASSERT_TRUE(gone.contains("page")) << "the invalid-session page, not " << gone.dump();
  const std::string html = gone["page"];
  EXPECT_NE(html.find("欢迎您再次使用"), std::string::npos) << html;
  EXPECT_NE(html.find("点击这里访问PindleVaultra"), std::string::npos) << html;

  NetdiskPage again = NetdiskServer::open(browser, page.cookie);
  EXPECT_EQ(nodeOf(again), first == "a" ? "b" : "a") << again.cookie;
  NetdiskServer::signIn(browser, again, "ann", "secret");
  const std::uint32_t grid = again.id("grid");
  auto mine = NetdiskServer::post(browser, again,
                                  "[" + event("click", again.id("btnFltDoc")) + "," +
                                      event("click", again.id("btnMyFile")) + "," +
                                      event("rows", grid, ",\"from\":0,\"count\":20") + "]");
  const auto cells = gridCells(mine, grid);
  EXPECT_NE(std::find(cells.begin(), cells.end(), "report.txt"), cells.end()) << mine.dump();

  auto dialog =
      NetdiskServer::post(browser, again,
                          "[" + event("cell", grid, ",\"row\":0,\"field\":\"FTitleName\"") + "," +
                              event("click", again.id("btnDownload")) + "]");
  auto download = browser.get("/" + downloadLink(dialog), {{"Cookie", again.cookie}});
  EXPECT_EQ(download.status, 200);
  EXPECT_TRUE(download.body == body) << "the stored file comes back byte for byte";
}

INSTANTIATE_TEST_SUITE_P(BothStores, ClusterHttp, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
