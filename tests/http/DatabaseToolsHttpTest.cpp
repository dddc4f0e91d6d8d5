// The database in the hands of an operator with Debian's sqlite3 shell and the program's own
// commands: dumped, restored into a new file, written to by hand, and served by netdisk with
// names still compared without regard to case.
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "ServeProcess.h"

#include "store/Password.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include <sys/wait.h>

namespace {

using testing_support::event;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::ServeProcess;
namespace fs = std::filesystem;

// The result of one shell command: `status` is its exit code, or -1 when it did not exit normally,
// for instance because a signal ended it.
struct Ran {
  int status;
  std::string output;  // standard output and error
};

// Runs the command through popen's shell and returns once its output has ended. The redirection is
// appended to the text, so in a pipeline or an && list it binds to the last command only, and the
// status is likewise that of the last command run.
Ran shell(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char bytes[512];
  for (std::size_t got; (got = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;)
    output.append(bytes, got);
  // pclose waits for the command and yields its wait status. It comes after the read loop has met
  // end of file, so the command can't be stuck writing to a full pipe.
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Makes a path one word for the shell. Within single quotes only the quote itself is special, so
// each one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class DatabaseToolsHttp : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_PROGRAM_BUILT();
    // The shell reports a missing command with a nonzero status, which skips the test before its
    // body runs.
    if (shell("sqlite3 -version").status != 0)
      GTEST_SKIP() << "no sqlite3 shell (scripts/install-deps)";
  }
  // The statements stand in double quotes on the command line, so they may hold single-quoted SQL
  // text but no double quote, dollar sign, backtick or backslash that the shell would interpret. A
  // failure is recorded without stopping the test, and the output is returned either way.
  std::string sqlite(const fs::path& database, const std::string& statements) {
    Ran ran = shell("sqlite3 " + quoted(database) + " \"" + statements + "\"");
    EXPECT_EQ(ran.status, 0) << statements << ": " << ran.output;
    return ran.output;
  }

  const fs::path program_ = testing_support::netdiskProgram();
  NetdiskFixture fixture_;
};

TEST_F(DatabaseToolsHttp, ADumpRestoredAndWrittenByTheShellIsServedCaseFree) {
  const std::string root = quoted(fixture_.root());
  Ran added = shell("printf 'secret\\n' | " + quoted(program_) + " user add Ann --root " + root);
  ASSERT_EQ(added.status, 0) << added.output;
  // Standard error's event line, then the message for the person.
  const std::regex told(R"(time=\S+Z level=info event=user_added user=Ann\n)"
                        R"(netdisk: added the account Ann\n)");
  // The match covers the whole output, so a further line or the two lines in another order would
  // fail; the time is held only to its closing Z.
  EXPECT_TRUE(std::regex_match(added.output, told)) << added.output;
  // The owner differs in case from the account Ann, yet the listing at the end must count this
  // entry as hers.
  fixture_.addEntry({.title = "Report.txt", .owner = "ANN"});
  EXPECT_EQ(sqlite(fixture_.database(), "PRAGMA integrity_check"), "ok\n");

  // The restored file gets a folder of its own, which then serves as the root of the server below.
  // The folder has to exist first, as sqlite3 creates the file but not its parent.
  const fs::path restored = fixture_.root() / "restored" / "db.sqlite3";
  fs::create_directories(restored.parent_path());
  const fs::path dump = fixture_.root() / "dump.sql";
  Ran dumped = shell("sqlite3 " + quoted(fixture_.database()) + " .dump > " + quoted(dump) +
                     " && sqlite3 " + quoted(restored) + " < " + quoted(dump));
  ASSERT_EQ(dumped.status, 0) << dumped.output;
  // An account with its key as the shell can make it, and one left for the program to key.
  sqlite(restored,
         "INSERT INTO tbUser (FUser, FPSW, FUserKey) VALUES ('Bob', 'pw', lower('Bob'));"
         "INSERT INTO tbUser (FUser, FPSW) VALUES ('Émile', 'pw2');");
  EXPECT_EQ(sqlite(restored, "PRAGMA integrity_check"), "ok\n");

  ServeProcess served(program_, restored.parent_path(), restored);
  struct SignIn {
    const char* name;
    const char* password;
  };
  // Each name is typed in another case than it is stored in. The third needs a non-ASCII letter
  // folded, which SQLite's built-in lower() does not do by default.
  for (const SignIn& user :
       {SignIn{"aNN", "secret"}, SignIn{"BOB", "pw"}, SignIn{"éMILE", "pw2"}}) {
    HttpClient client(served.port());
    NetdiskPage page = NetdiskServer::open(client);
    EXPECT_NO_THROW(NetdiskServer::signIn(client, page, user.name, user.password)) << user.name;
  }
  served.kill();

  Ran listed = shell(quoted(program_) + " user list --db " + quoted(restored));
  EXPECT_EQ(listed.output, "name\tentries\tbytes\nAnn\t1\t0\nBob\t0\t0\nÉmile\t0\t0\n");
  // The insert gave this account no key, so the value found here was filled in afterwards, with É
  // folded as well.
  EXPECT_EQ(sqlite(restored, "SELECT FUserKey FROM tbUser WHERE FUser = 'Émile'"), "émile\n");
}

// The minimum comes from the option or from the variable that the service's settings set.
TEST_F(DatabaseToolsHttp, UserAddAndPasswdKeepTheMinimumPasswordLength) {
  const std::string user = quoted(program_) + " user ";
  const std::string root = " --root " + quoted(fixture_.root());
  const struct {
    std::string command;
    int status;
    std::string said;
  } runs[] = {
      {"printf 'short\\n' | NETDISK_MIN_PASSWORD_LENGTH=8 " + user + "add ann" + root, 1,
       "netdisk: the password has 5 characters, fewer than 8; nothing was changed\n"},
      {"printf 'longer pw\\n' | NETDISK_MIN_PASSWORD_LENGTH=8 " + user + "add ann" + root, 0,
       "netdisk: added the account ann\n"},
      {"printf 'short\\n' | " + user + "passwd ann --min-password-length 6" + root, 1,
       "netdisk: the password has 5 characters, fewer than 6; nothing was changed\n"},
      {"printf 'short\\n' | " + user + "passwd ann" + root, 0,
       "netdisk: set the password of ann\n"},
  };
  // The order matters: the refused add must leave no account for the second run to collide with,
  // and the passwd runs need the account that run made. "longer pw" has 9 characters and passes
  // the minimum of 8, while "short" has 5 and passes only in the last run, where no minimum is
  // given.
  for (const auto& run : runs) {
    const Ran ran = shell(run.command);
    EXPECT_EQ(ran.status, run.status) << run.command;
    // A change the command made is also told as a log line before its message.
    EXPECT_TRUE(ran.output.ends_with(run.said)) << run.command << "\n" << ran.output;
  }
  const auto stored = fixture_.column("SELECT FPSW FROM tbUser");
  ASSERT_EQ(stored.size(), 1U);
  // The last run's password has replaced "longer pw"; it is checked through CheckPassword rather
  // than compared with the column's text.
  EXPECT_TRUE(store::CheckPassword("short", stored[0]));
}

// Rows that the shell writes while the server runs are keyed by the file itself, so the page
// lists them at once, under any letter case of their owner.
TEST_F(DatabaseToolsHttp, RowsTheShellWritesWhileTheServerRunsAreListedAtOnce) {
  fixture_.addUser("ann", "secret");
  fixture_.addUser("bob", "secret");
  ServeProcess served(program_, fixture_.root(), fixture_.database());
  HttpClient client(served.port());
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, "ann", "secret");
  // Applies the two filters in separate requests and returns the second answer as text, so a title
  // can simply be searched for. The page is captured by reference because each post goes on with
  // the same session.
  auto ownDocuments = [&] {
    NetdiskServer::post(client, page, "[" + event("click", page.id("btnMyFile")) + "]");
    return NetdiskServer::post(client, page, "[" + event("click", page.id("btnFltDoc")) + "]")
        .dump();
  };
  // Listing once before the shell writes shows that the title is absent at first, and that the
  // later listing is not merely this session's first look.
  EXPECT_EQ(ownDocuments().find("Minutes.txt"), std::string::npos);
  // Covers both ways a row can reach ann: Minutes.txt is inserted under her name in capitals, and
  // Plan.txt starts as bob's and is handed over by an update. Neither statement supplies a key.
  sqlite(fixture_.database(),
         "INSERT INTO tbFile (FTitleName, FResName, FSize, FDate, FType, FIsShare, FOwner) "
         "VALUES ('Minutes.txt', '20200101000000000.txt', '5', '2020-01-01 00:00:00', 'DOC', 0, "
         "'ANN'), ('Plan.txt', '20200101000000001.txt', '5', '2020-01-01 00:00:00', 'doc', 0, "
         "'bob');"
         "UPDATE tbFile SET FOwner = 'Ann' WHERE FTitleName = 'Plan.txt'");
  const std::string listed = ownDocuments();
  EXPECT_NE(listed.find("Minutes.txt"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Plan.txt"), std::string::npos) << "its owner changed by the shell";
}

TEST_F(DatabaseToolsHttp, ANewerDatabaseIsRefusedAtStart) {
  sqlite(fixture_.database(), "PRAGMA user_version = 7");
  // Both a server start and a plain listing must refuse the file. The shell helper waits for the
  // command to end, so the serve case returns only because the program exits.
  for (const char* command : {"serve --port 0", "user list"}) {
    Ran ran = shell(quoted(program_) + " " + command + " --root " + quoted(fixture_.root()));
    EXPECT_EQ(ran.status, 1) << command;
    EXPECT_EQ(ran.output,
              "netdisk: the database has schema version 7, newer than version 3 that this "
              "program knows; serve it with a newer netdisk: " +
                  fixture_.database().string() + "\n")
        << command;
  }
}

}  // namespace
