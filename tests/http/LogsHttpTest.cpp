// What `netdisk serve` logs on standard error: the account and file events at the default level,
// an access line per request only with --access-log, and the error box with its whole text, while
// neither the log nor the visitor's page gives away what they must not; and the check of the
// entries' keys once the server listens.
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "ServeProcess.h"
#include "store/DatabaseLocation.h"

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
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::componentId;
using testing_support::event;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::ServeProcess;
namespace fs = std::filesystem;

// Runs the server with its standard error sent to a file, plays visits against it over HTTP, and
// judges the lines found there. The usual path is to start a ServeProcess with errorLog_, open
// pages and post events through NetdiskServer, then call stopAndRead, which ends the program
// before the file is read. The small functions at the top build events, pick ids out of answers
// and filter lines by substring. The fixture with the account ann is shared by most tests, while
// the test of a missing database makes its own.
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
    // A plain substring search that takes a line once however often it holds the text. Callers end
    // a text with a space where a longer value must not match as well.
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Makes one text of the lines, used both to search the whole log for a secret and to show it when
// an expectation fails.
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
  // Callers compare with the empty string to tell that no box was opened, so an error box with an
  // empty message would look the same.
  return {};
}

// Starts with a comma because event() appends it to the fields it already has. For bob it yields
// ,"text":"bob", and dump() escapes quotes and backslashes in the value.
std::string textOf(const std::string& value) {
  return ",\"text\":" + ui::Json(value).dump();
}

// Registers `name` through the registration dialog the page's user label opens.
void registerAccount(HttpClient& client, NetdiskPage& page, const std::string& name,
                     const std::string& password) {
  // The ids of the dialog's fields are known only from the answer to this click, so it has to be a
  // request of its own.
  const auto dialog =
      NetdiskServer::post(client, page, "[" + event("click", page.id("lbUser")) + "]");
  // The three changes and the click travel in one array with the click last, so the fields are
  // filled in by the time the registration is handled.
  NetdiskServer::post(client, page,
                      "[" + event("change", componentId(dialog, "edUser"), textOf(name)) + "," +
                          event("change", componentId(dialog, "edPSW"), textOf(password)) + "," +
                          event("change", componentId(dialog, "edPSW2"), textOf(password)) + "," +
                          event("click", componentId(dialog, "lbReg")) + "]");
}

// Clicks `button` of the page and answers Yes to the question it asks.
void clickAndConfirm(HttpClient& client, NetdiskPage& page, const std::string& button) {
  const auto asked = NetdiskServer::post(client, page, "[" + event("click", page.id(button)) + "]");
  const std::uint32_t box = componentId(asked, "MessageBox");
  // An id of 0 means that the answer opened no message box. The assertion leaves only this
  // function, which is why the caller wraps the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_NE(box, 0U) << asked.dump();
  NetdiskServer::post(client, page, "[" + event("answer", box, R"(,"button":"Yes")") + "]");
}

class LogsHttp : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_UNLESS_PROGRAM_BUILT(); }

  // Stops the program, so that every line it had to write is in the log, and reads them.
  static std::vector<std::string> stopAndRead(ServeProcess& served, const fs::path& log) {
    served.signal(SIGTERM);
    // The log is complete only when the process has ended. An exit code of 0 also shows that
    // SIGTERM led to an orderly stop.
    EXPECT_EQ(served.waitForExit(10s), 0);
    return linesOf(log);
  }

  const fs::path program_ = testing_support::netdiskProgram();
};

class LogsOfAServedDatabase : public LogsHttp {
 protected:
  void SetUp() override {
    // The base class decides first whether there is a program to test; an override that left this
    // call out would run the tests without one.
    LogsHttp::SetUp();
    fixture_.addUser("ann", "secret");
  }
  NetdiskFixture fixture_;
  // Initialised from fixture_, so it has to stay declared after it.
  const fs::path errorLog_ = fixture_.root() / "serve.err";
};

// Every account and file event of a visit, and of none of its requests: the idle page's polls
// would bury them.
TEST_F(LogsOfAServedDatabase, TheDefaultLevelTellsEachAccountAndFileEventAndNoRequest) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {}, errorLog_);
  HttpClient client(served.port());
  NetdiskPage refusedPage = NetdiskServer::open(client);
  const std::string wrongPassword = "Wr0ng-pa55 word";
  const auto refused = NetdiskServer::trySignIn(client, refusedPage, "ann", wrongPassword);
  // A wrong password is refused without an error box, so this attempt adds a signin_failed line
  // and no error_box line.
  EXPECT_EQ(errorBoxText(refused.answer), "");
  const std::string newPassword = "N3w-pa55-w0rd";
  NetdiskPage registering = NetdiskServer::open(client);
  registerAccount(client, registering, "bob", newPassword);

  HttpClient browser(served.port());
  NetdiskPage page = NetdiskServer::open(browser);
  NetdiskServer::signIn(browser, page, "ann", "secret");
  NetdiskServer::upload(browser, page, "notes.txt", "some notes");
  // Joins type and stored name with a slash, which is the path the file is fetched by below
  // /files/.
  const auto stored =
      fixture_.column("SELECT FType || '/' || FResName FROM tbFile WHERE FTitleName = 'notes.txt'");
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(browser.get("/files/" + stored[0], {{"Cookie", page.cookie}}).status, 200);
  // A range that starts at byte 5 continues a download. The table below expects a single
  // downloaded event for both requests, so this one must not be logged as another.
  EXPECT_EQ(
      browser.get("/files/" + stored[0], {{"Cookie", page.cookie}, {"Range", "bytes=5-"}}).status,
      206);
  NetdiskServer::post(browser, page, "[" + event("click", page.id("btnShare")) + "]");
  ASSERT_NO_FATAL_FAILURE(clickAndConfirm(browser, page, "btnDel"));
  // The first of two ways to sign out: this click ends the session of a signed-in page, and lbExit
  // ends the later one. Together they make the two signed_out lines expected below.
  NetdiskServer::post(browser, page, "[" + event("click", page.id("lbLogin")) + "]");

  NetdiskPage leaving = NetdiskServer::open(browser);
  NetdiskServer::signIn(browser, leaving, "ann", "secret");
  NetdiskServer::post(browser, leaving, "[" + event("click", leaving.id("lbExit")) + "]");
  const auto lines = stopAndRead(served, errorLog_);
  const std::string log = joined(lines);

  EXPECT_EQ(linesWith(lines, "event=access").size(), 0U) << log;
  // Only the part after the slash is logged as the stored name: doc/123.txt, for example, would
  // appear as category=doc and stored=123.txt.
  const std::string entry = " client=127.0.0.1 category=doc title=notes.txt stored=" +
                            stored[0].substr(stored[0].find('/') + 1);
  // Each text is the start of an event's fields and is counted over the whole log. Size 10 is the
  // length of "some notes", and the two signed_in lines are ann's two visits, as the refused
  // attempt has an event of its own.
  for (const auto& [expected, count] : std::vector<std::pair<std::string, std::size_t>>{
           {"level=info event=signin_failed account=ann client=127.0.0.1", 1},
           {"level=info event=registered account=bob client=127.0.0.1", 1},
           {"level=info event=signed_in account=ann client=127.0.0.1", 2},
           {"level=info event=uploaded account=ann" + entry + " size=10", 1},
           {"level=info event=downloaded account=ann" + entry, 1},
           {"level=info event=shared account=ann" + entry + " shared=yes", 1},
           {"level=info event=deleted account=ann" + entry + " size=10", 1},
           {"level=info event=signed_out account=ann client=127.0.0.1", 2},
       }) {
    EXPECT_EQ(linesWith(lines, expected).size(), count) << expected << "\n" << log;
  }
  // The space after the name keeps an event whose name merely begins with "start" from being
  // counted.
  EXPECT_EQ(linesWith(lines, "event=start ").size(), 1U) << log;
  // The first part of the wrong password is searched for on its own too, since a value with a
  // space in it could be written in another form or cut short. The session's id and the cookie's
  // value count as secrets like the passwords.
  for (const std::string& secret :
       {wrongPassword, std::string("Wr0ng"), std::string("secret"), newPassword, page.sid,
        page.cookie.substr(page.cookie.find('=') + 1)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the log:\n" << log;
  }
}

// The entries' keys are checked once the server listens: a key that another tool left unfit
// for its text is mended then, and the log tells how many were.
TEST_F(LogsOfAServedDatabase, AnEntryKeyThatNoLongerFitsItsTextIsMendedOnceTheServerListens) {
  const std::int64_t key = fixture_.addEntry({.title = "Straße.txt", .resName = "s.txt"});
  // Sets a key that is in lower case but keeps the ß, where the proper key has ss. It is written
  // before the server starts, so that the check at start finds exactly one entry to mend.
  store::openStore(fixture_.database())
      ->execute("UPDATE tbFile SET FTitleKey = 'straße.txt' WHERE FID = ?", {key});
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {}, errorLog_);
  std::vector<std::string> checked;
  // The check runs after the server has begun to listen, so its line may come later than the
  // constructor's return. 200 tries of 50 ms give it about ten seconds, and the loop ends at the
  // first sight of the line.
  for (int tries = 0; tries < 200 && checked.empty(); ++tries) {
    std::this_thread::sleep_for(50ms);
    checked = linesWith(linesOf(errorLog_), "event=entry_keys_checked");
  }
  ASSERT_EQ(checked.size(), 1U) << joined(linesOf(errorLog_));
  // The text stops at took_ms= because the time differs from run to run.
  EXPECT_NE(checked[0].find("level=info event=entry_keys_checked mended=1 took_ms="),
            std::string::npos)
      << checked[0];
  // The count in the log is not taken on trust: the key is read back from the database.
  EXPECT_EQ(fixture_.column("SELECT FTitleKey FROM tbFile WHERE FID = " + std::to_string(key)),
            std::vector<std::string>{"strasse.txt"});
}

TEST_F(LogsOfAServedDatabase, TheAccessLogTellsEachRequest) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {"--access-log"}, errorLog_);
  HttpClient client(served.port());
  NetdiskPage refusedPage = NetdiskServer::open(client);
  NetdiskServer::trySignIn(client, refusedPage, "ann", "wrong");
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, "ann", "secret");
  NetdiskServer::upload(client, page, "notes.txt", "some notes");
  const auto lines = stopAndRead(served, errorLog_);
  const std::string log = joined(lines);

  // Matched against whole lines, so no further field may follow ms. The byte count must not begin
  // with 0, which rules out an empty page, and the count of two below comes from the two pages
  // opened.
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
  // Uploads and page events belong to a session, yet its id must not reach the log through the
  // path or another field of an access line.
  EXPECT_EQ(log.find(page.sid), std::string::npos) << log;
}

// Only the start and stop lines are written at `error`, even with a failed sign-in.
TEST_F(LogsOfAServedDatabase, TheErrorLevelLogsNoAccountEvent) {
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {"--log-level", "error"},
                      errorLog_);
  HttpClient client(served.port());
  NetdiskPage page = NetdiskServer::open(client);
  // signIn throws when the attempt is refused, where trySignIn hands back the answer; here the
  // exception proves that there was a failure to log.
  EXPECT_THROW(NetdiskServer::signIn(client, page, "ann", "wrong"), std::runtime_error);
  const auto lines = stopAndRead(served, errorLog_);
  EXPECT_EQ(linesWith(lines, "event=").size(), 2U) << joined(lines) << "(only start and stop)";
  // The start line carries the level notice and is written even at the strictest setting.
  EXPECT_EQ(linesWith(lines, "level=notice event=start").size(), 1U) << joined(lines);
}

TEST_F(LogsOfAServedDatabase, TheLevelAndTheAccessLogMayComeFromTheEnvironment) {
  ::setenv("NETDISK_LOG_LEVEL", "warn", 1);
  ::setenv("NETDISK_ACCESS_LOG", "true", 1);
  // The program takes its environment when it is started, so the variables must be set before this
  // line and can be removed right after it. Left set, they would change the servers of later tests
  // in this process.
  ServeProcess served(program_, fixture_.root(), fixture_.database(), {}, errorLog_);
  ::unsetenv("NETDISK_LOG_LEVEL");
  ::unsetenv("NETDISK_ACCESS_LOG");
  HttpClient client(served.port());
  EXPECT_EQ(client.get("/healthz").status, 200);
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::trySignIn(client, page, "ann", "wrong");
  const auto lines = stopAndRead(served, errorLog_);
  // Access lines are marked level=info but have a switch of their own, so they appear although the
  // level is warn.
  EXPECT_EQ(
      linesWith(lines, "event=access client=127.0.0.1 method=GET path=/healthz status=200 ").size(),
      1U)
      << joined(lines);
  // A failed sign-in is an info event and therefore falls below warn, while the access line above
  // does not.
  EXPECT_EQ(linesWith(lines, "event=signin_failed").size(), 0U) << joined(lines);
}

TEST_F(LogsHttp, AMissingDatabaseIsWarnedOfAndItsErrorBoxNamesNoServerFolder) {
  // The argument false gives a root without a database, and the server is expected to start all
  // the same.
  NetdiskFixture fixture(false);
  const fs::path errorLog = fixture.root() / "serve.err";
  ServeProcess served(program_, fixture.root(), fixture.database(), {}, errorLog);
  HttpClient client(served.port());
  NetdiskPage page = NetdiskServer::open(client);
  const auto attempt = NetdiskServer::trySignIn(client, page, "ann", "secret");
  const auto lines = stopAndRead(served, errorLog);
  const std::string log = joined(lines);

  const std::string shown = errorBoxText(attempt.answer);
  // An empty text would pass the search for the folder below without proving anything, so the box
  // must be there first.
  ASSERT_NE(shown, "") << attempt.answer.dump();
  EXPECT_EQ(shown.find(fixture.root().string()), std::string::npos) << shown;
  // The visitor may see the bare file name, which tells the error apart, but not the folder it is
  // in.
  EXPECT_NE(shown.find(fixture.database().filename().string()), std::string::npos) << shown;

  // The space after the path makes sure that the logged value ends there.
  EXPECT_EQ(linesWith(lines,
                      "level=warn event=database_missing file=" + fixture.database().string() + " ")
                .size(),
            1U)
      << log;
  const auto errors = linesWith(lines, "level=error event=error_box client=127.0.0.1 ");
  ASSERT_EQ(errors.size(), 1U) << log;
  EXPECT_NE(errors[0].find("where=\"frmLogin.lbLogin click\""), std::string::npos) << errors[0];
  // The log keeps the full path that was held back from the visitor, so the operator can still
  // find the file.
  EXPECT_NE(errors[0].find(fixture.database().string()), std::string::npos) << errors[0];
}

}  // namespace
