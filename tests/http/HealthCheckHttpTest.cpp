// GET /healthz on the net disk as the program serves it: 200 while the database answers and
// would take a write and the root takes writes, 503 while either fails, never cached, and
// never a session.
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "ServeProcess.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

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

// What the server logs while it lives, read from any thread.
class LogLines {
 public:
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  base::LogCapture capture_{[this](const std::string& line) {
    std::lock_guard lock(mutex_);
    text_ += line + "\n";
  }};
};

const char* const kDatabaseFailing =
    R"({"status":"failing","checks":{"database":"failing","root":"ok"}})";

// A PostgreSQL session whose transactions are read-only reads the tables but takes no write.
TEST(HealthCheckOfPostgresHttp, ReadOnlySessionAnswers503) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  LogLines log;
  NetdiskServer server(testing_support::StoreEngine::Postgres, [](app::ServerConfig& config) {
    config.database = config.database.string() + "?options=-c%20default_transaction_read_only%3Don";
  });
  HttpClient client(server.port());
  const HttpReply reply = client.get("/healthz");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(checksOf(reply), ui::Json::parse(kDatabaseFailing));
  EXPECT_NE(log.text().find("event=health_failing check=database message=\"the database session "
                            "is read-only"),
            std::string::npos)
      << log.text();
}

// A restore done without stopping the server: the file its connections opened is gone, and
// their writes would go to it.
TEST(HealthCheckOfAFileHttp, DatabaseFileRemovedOrReplacedUnderTheServerAnswers503) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    LogLines log;
    NetdiskServer server;
    HttpClient client(server.port());
    ASSERT_EQ(client.get("/healthz").status, 200);
    const fs::path database = server.fixture().database();
    if (replaced) {
      const fs::path copy = database.string() + ".restored";
      fs::copy_file(database, copy);
      fs::rename(copy, database);
    } else {
      fs::remove(database);
    }
    for (int i = 0; i < 2; ++i) {
      const HttpReply reply = client.get("/healthz");
      EXPECT_EQ(reply.status, 503);
      EXPECT_EQ(checksOf(reply), ui::Json::parse(kDatabaseFailing));
    }
    const std::string logged = log.text();
    const std::string line =
        "event=health_failing check=database message=\"the database file has been removed or "
        "replaced since the server opened it";
    EXPECT_NE(logged.find(line), std::string::npos) << logged;
    EXPECT_EQ(logged.find(line), logged.rfind(line)) << "logged once while it keeps failing";
  }
}

// The slip of running init-db as root and serving as the service user: the server opens the
// file for reading only, reads it, and would fail every write. Root writes any file whatever
// its mode, so as root the server runs as nobody, through setpriv.
TEST(HealthCheckOfAFileHttp, DatabaseTheServerMayNotWriteAnswers503) {
  SKIP_UNLESS_PROGRAM_BUILT();
  testing_support::NetdiskFixture fixture(false);
  const fs::path& root = fixture.root();
  const testing_support::ProgramOutput made =
      testing_support::runNetdisk({"init-db", "--root", root.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const fs::path database = root / "db.sqlite3";
  fs::path program = testing_support::netdiskProgram();
  if (::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    for (const fs::path& folder : {root, root / "files", root / "cache", root / "temp"})
      ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0) << folder;
    // A copy with its published folders, which nobody can reach wherever the build lies.
    const fs::path built = testing_support::netdiskProgram();
    const fs::path copy = root / "program";
    fs::create_directories(copy);
    fs::copy_file(built, copy / "netdisk");
    for (const char* published : {"client", "images", "audiojs", "favicon.ico"}) {
      fs::copy(built.parent_path() / published, copy / published, fs::copy_options::recursive);
    }
    program = root / "serve-as-nobody";
    std::ofstream(program) << "#!/bin/sh\nexec setpriv --reuid=" << kNobody
                           << " --regid=" << kNobody << " --clear-groups " << copy / "netdisk"
                           << " \"$@\"\n";
    fs::permissions(program,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  } else {
    fs::permissions(database,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const fs::path errorLog = root / "serve.err";
  testing_support::ServeProcess served(program, root, database, {}, errorLog);
  HttpClient client(served.port());
  const HttpReply reply = client.get("/healthz");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(checksOf(reply), ui::Json::parse(kDatabaseFailing));
  served.kill();
  std::stringstream logged;
  logged << std::ifstream(errorLog).rdbuf();
  EXPECT_NE(logged.str().find("event=health_failing check=database message=\"the database file "
                              "cannot be written by this process"),
            std::string::npos)
      << logged.str();
}

}  // namespace
