// The built program on a PostgreSQL database that --db or NETDISK_DB names by its URI: init-db,
// the user commands, serve's start, and backup, which leaves the copy to pg_dump.
#include "ProgramRun.h"
#include "TestStores.h"

#include "store/DatabaseLocation.h"
#include "store/Statements.h"
#include "store/postgres/PostgresDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using testing_support::PostgresTestDatabase;
using testing_support::ProgramOutput;
using testing_support::runNetdisk;
using testing_support::StoreEngine;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs the built program against a temporary PostgreSQL database and checks its exit code, output
// and error text. The tests give their PostgresTestDatabase's URI a password before handing it to
// the program, by flag or by environment, while the tests' own statements go through the plain
// URI. Expected messages are built with store::maskedLocation, so they hold whatever the database
// is called and fail if the password shows.
class DatabaseUriHttp : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_STORE_AVAILABLE(StoreEngine::Postgres);
    SKIP_UNLESS_PROGRAM_BUILT();
    // The process id and the test's name keep parallel runs from sharing a directory.
    root_ =
        fs::temp_directory_path() / ("nd-uri-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
  }
  void TearDown() override {
    // A skip in SetUp leaves root_ empty, and TearDown still runs then.
    if (!root_.empty()) fs::remove_all(root_);
  }

  // `uri` with a password in its user part, which trust authentication ignores.
  static std::string withPassword(const std::string& uri) {
    // The password goes in before the first '@': me@host becomes me:s3cret@host. A URI without '@'
    // would make insert throw std::out_of_range.
    std::string result = uri;
    result.insert(result.find('@'), ":s3cret");
    return result;
  }

  fs::path root_;
};

TEST_F(DatabaseUriHttp, InitDbMakesTheTablesThatTheUserCommandsThenUse) {
  PostgresTestDatabase empty(false);
  const std::string uri = withPassword(empty.uri());
  // The second run finds the tables already made and must succeed with the same message.
  for (int run = 0; run < 2; ++run) {
    const ProgramOutput init = runNetdisk({"init-db", "--db", uri});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    EXPECT_EQ(init.out, "netdisk: the tables are in " + store::maskedLocation(uri) + "\n")
        << "the password is never shown";
  }
  store::openPostgres(empty.uri())->execute(store::sql::kAddAccount, {"Ann", "pw"});

  const Lines environment = {"NETDISK_DB=" + uri, "NETDISK_ROOT=" + root_.string()};
  // The account was stored as Ann: the name is matched without regard to case, and the log line
  // gives the stored spelling.
  const ProgramOutput renamed = runNetdisk({"user", "rename", "ANN", "amy"}, environment);
  EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
  EXPECT_NE(renamed.err.find(" level=info event=user_renamed user=Ann to=amy entries=0\n"),
            std::string::npos)
      << renamed.err;
  EXPECT_EQ(renamed.err.find("s3cret"), std::string::npos) << renamed.err;
  const ProgramOutput listed = runNetdisk({"user", "list"}, environment);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // A header row, then the renamed account with its entry count and bytes, separated by tabs.
  EXPECT_EQ(listed.outLines(), (Lines{"name\tentries\tbytes", "amy\t0\t0"}));
}

TEST_F(DatabaseUriHttp, ANewerDatabaseIsRefusedAtStart) {
  PostgresTestDatabase database;
  // Any number above the program's own version, 3, would do; the message below must repeat the one
  // set here.
  store::openPostgres(database.uri())->execute("UPDATE tbSchemaVersion SET FVersion = 7");
  const std::string uri = withPassword(database.uri());
  for (const Lines& command : {Lines{"serve", "--port", "0"}, Lines{"user", "list"}}) {
    Lines args = command;
    args.insert(args.end(), {"--db", uri, "--root", root_.string()});
    const ProgramOutput run = runNetdisk(args);
    EXPECT_EQ(run.exitCode, 1) << command[0];
    // The whole of stderr is compared, so nothing else may be logged before the refusal.
    EXPECT_EQ(run.err,
              "netdisk: the database has schema version 7, newer than version 3 that this "
              "program knows; serve it with a newer netdisk: " +
                  store::maskedLocation(uri) + "\n")
        << command[0];
  }
}

TEST_F(DatabaseUriHttp, BackupOfADatabaseOnAServerNamesPgDump) {
  PostgresTestDatabase database;
  const std::string uri = withPassword(database.uri());
  const fs::path copy = root_ / "netdisk.dump";
  const ProgramOutput run = runNetdisk({"backup", "--db", uri, "--to", copy.string()});
  EXPECT_EQ(run.exitCode, 1);
  // The suggested command carries the masked URI, in single quotes for the shell.
  EXPECT_EQ(run.err,
            "netdisk backup: a PostgreSQL database is backed up with its own tool, pg_dump, while "
            "the server runs: pg_dump --format=custom --file=" +
                copy.string() + " '" + store::maskedLocation(uri) + "'\n");
  EXPECT_FALSE(fs::exists(copy));
}

}  // namespace
