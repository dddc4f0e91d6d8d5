// What `netdisk serve` logs on standard error: an access line per request at info, account and
// file events, and the error box with its whole text, while neither the log nor the visitor's
// page gives away what they must not.
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "ServeProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::ServeProcess;
namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that hold `text`.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const auto& line : lines) out << line << '\n';
  return out.str();
}

// The message of the error box an answer opens, or empty.
std::string errorBoxText(const ui::Json& answer) {
  for (const auto& op : answer["ops"]) {
    if (op["op"] == "error") return op["message"];
  }
  return {};
}

class LogsHttp : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_UNLESS_PROGRAM_BUILT(); }

  // Stops the program, so that every line it had to write is in the log, and reads them.
  static std::vector<std::string> stopAndRead(ServeProcess& served, const fs::path& log) {
    served.signal(SIGTERM);
    EXPECT_EQ(served.waitForExit(10s), 0);
    return linesOf(log);
  }

  const fs::path program_ = testing_support::netdiskProgram();
};

class LogsOfAServedDatabase : public LogsHttp {
 protected:
  void SetUp() override {
    LogsHttp::SetUp();
    fixture_.addUser("ann", "secret");
  }
  NetdiskFixture fixture_;
  const fs::path errorLog_ = fixture_.root() / "serve.err";
};

TEST_F(LogsOfAServedDatabase, InfoTellsEachRequestAndEachAccountAndFileEvent) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {"--log-level", "info"},
                      errorLog_);
  HttpClient client(served.port());
  NetdiskPage refusedPage = NetdiskServer::open(client);
  const std::string wrongPassword = "Wr0ng-pa55 word";
  const auto refused = NetdiskServer::trySignIn(client, refusedPage, "ann", wrongPassword);
  EXPECT_EQ(errorBoxText(refused.answer), "");
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, "ann", "secret");
  NetdiskServer::upload(client, page, "notes.txt", "some notes");
  const auto lines = stopAndRead(served, errorLog_);
  const std::string log = joined(lines);

  const std::regex pageAccess(
      R"(time=\S+Z level=info event=access client=127\.0\.0\.1 method=GET path=/ status=200 )"
      R"(bytes=[1-9]\d* ms=\d+)");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const auto& line) { return std::regex_match(line, pageAccess); }),
            2)
      << log;
  EXPECT_EQ(
      linesWith(lines, "event=access client=127.0.0.1 method=PUT path=/upload status=200 ").size(),
      1U)
      << log;
  EXPECT_EQ(linesWith(lines, "event=signin_failed account=ann client=127.0.0.1").size(), 1U) << log;
  EXPECT_EQ(linesWith(lines, "event=signed_in account=ann client=127.0.0.1").size(), 1U) << log;
  EXPECT_EQ(linesWith(lines,
                      "event=uploaded account=ann client=127.0.0.1 category=doc "
                      "title=notes.txt stored=")
                .size(),
            1U)
      << log;
  EXPECT_EQ(linesWith(lines, "event=start ").size(), 1U) << log;
  for (const std::string& secret : {wrongPassword, std::string("Wr0ng"), std::string("secret"),
                                    page.sid, page.cookie.substr(page.cookie.find('=') + 1)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the log:\n" << log;
  }
}

TEST_F(LogsOfAServedDatabase, TheDefaultLevelLogsNoRequest) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {}, errorLog_);
  HttpClient client(served.port());
  NetdiskPage page = NetdiskServer::open(client);
  EXPECT_THROW(NetdiskServer::signIn(client, page, "ann", "wrong"), std::runtime_error);
  const auto lines = stopAndRead(served, errorLog_);
  EXPECT_EQ(linesWith(lines, "event=").size(), 2U) << joined(lines) << "(only start and stop)";
  EXPECT_EQ(linesWith(lines, "level=notice event=start").size(), 1U) << joined(lines);
}

TEST_F(LogsOfAServedDatabase, TheLevelMayComeFromTheEnvironment) {
  ::setenv("NETDISK_LOG_LEVEL", "info", 1);
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {}, errorLog_);
  ::unsetenv("NETDISK_LOG_LEVEL");
  HttpClient client(served.port());
  EXPECT_EQ(client.get("/healthz").status, 200);
  const auto lines = stopAndRead(served, errorLog_);
  EXPECT_EQ(
      linesWith(lines, "event=access client=127.0.0.1 method=GET path=/healthz status=200 ").size(),
      1U)
      << joined(lines);
}

TEST_F(LogsHttp, AMissingDatabaseIsWarnedOfAndItsErrorBoxNamesNoServerFolder) {
  NetdiskFixture fixture(false);
  const fs::path errorLog = fixture.root() / "serve.err";
  ServeProcess served(program_, fixture.root(), fixture.database(), {}, errorLog);
  HttpClient client(served.port());
  NetdiskPage page = NetdiskServer::open(client);
  const auto attempt = NetdiskServer::trySignIn(client, page, "ann", "secret");
  const auto lines = stopAndRead(served, errorLog);
  const std::string log = joined(lines);

  const std::string shown = errorBoxText(attempt.answer);
  ASSERT_NE(shown, "") << attempt.answer.dump();
  EXPECT_EQ(shown.find(fixture.root().string()), std::string::npos) << shown;
  EXPECT_NE(shown.find(fixture.database().filename().string()), std::string::npos) << shown;

  EXPECT_EQ(linesWith(lines,
                      "level=warn event=database_missing file=" + fixture.database().string() + " ")
                .size(),
            1U)
      << log;
  const auto errors = linesWith(lines, "level=error event=error_box client=127.0.0.1 ");
  ASSERT_EQ(errors.size(), 1U) << log;
  EXPECT_NE(errors[0].find("where=\"frmLogin.lbLogin click\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(fixture.database().string()), std::string::npos) << errors[0];
}

}  // namespace
