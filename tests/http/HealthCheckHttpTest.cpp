// GET /healthz on the net disk as the program serves it: 200 while the database answers and
// the root takes writes, 503 while either fails, never cached, and never a session.
#include "NetdiskServer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::HttpClient;
using testing_support::HttpReply;
using testing_support::NetdiskServer;
namespace fs = std::filesystem;

ui::Json checksOf(const HttpReply& reply) {
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.header("cache-control"), "no-store");
  return ui::Json::parse(reply.body);
}

class HealthCheckHttp : public testing_support::StoreTest {};

TEST_P(HealthCheckHttp, HealthyServerAnswers200AndStartsNoSession) {
  NetdiskServer server(GetParam());
  HttpClient client(server.port());
  for (int i = 0; i < 3; ++i) {
    const HttpReply reply = client.get("/healthz");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(checksOf(reply), ui::Json::parse(R"({"status":"ok",
                                                   "checks":{"database":"ok","root":"ok"}})"));
    EXPECT_TRUE(reply.header("set-cookie").empty());
  }
  EXPECT_EQ(server.sessions().size(), 0U);
}

TEST_P(HealthCheckHttp, DatabaseThatCannotBeOpenedAnswers503) {
  NetdiskServer server(GetParam(), [&](app::ServerConfig& config) {
    // Nothing listens on port 1.
    config.database = GetParam() == testing_support::StoreEngine::Sqlite
                          ? config.root / "no-such-folder" / "db.sqlite3"
                          : "postgresql://netdisk_test@127.0.0.1:1/netdisk?connect_timeout=5";
  });
  HttpClient client(server.port());
  const HttpReply reply = client.get("/healthz");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(checksOf(reply), ui::Json::parse(R"({"status":"failing",
                                                 "checks":{"database":"failing","root":"ok"}})"));
  EXPECT_EQ(server.sessions().size(), 0U);
}

// Root can write anywhere, whatever the modes say: temp/ made a file takes writes from nobody.
TEST_P(HealthCheckHttp, RootThatTakesNoFilesAnswers503UntilItDoesAgain) {
  NetdiskServer server(GetParam());
  HttpClient client(server.port());
  const fs::path temp = server.fixture().root() / "temp";
  fs::remove_all(temp);
  std::ofstream(temp) << "not a folder";
  const HttpReply failing = client.get("/healthz");
  EXPECT_EQ(failing.status, 503);
  EXPECT_EQ(checksOf(failing), ui::Json::parse(R"({"status":"failing",
                                                   "checks":{"database":"ok","root":"failing"}})"));

  fs::remove(temp);
  fs::create_directory(temp);
  EXPECT_EQ(client.get("/healthz").status, 200);
  EXPECT_TRUE(fs::is_empty(temp)) << "the probe file is removed";
  EXPECT_EQ(server.sessions().size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(BothStores, HealthCheckHttp,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
