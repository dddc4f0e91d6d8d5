// An older installation moved over with `netdisk import-mdb` and served by netdisk: its users
// sign in with their old passwords, see their entries in their categories and download their
// files as they were, on either store.
#include "NetdiskServer.h"
#include "OldInstallation.h"
#include "ProgramRun.h"
#include "ServeProcess.h"

#include "TestStores.h"

#include "store/DatabaseLocation.h"
#include "store/Password.h"
#include "store/Statements.h"
#include "store/postgres/PostgresDatabase.h"
#include "store/postgres/PostgresSchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using testing_support::event;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::ProgramOutput;
using testing_support::runNetdisk;
using testing_support::ServeProcess;
namespace fs = std::filesystem;
namespace old = testing_support::old_installation;
using Lines = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The order matters to callers: the path after --mdb is at index 2, which a test below overwrites
// to name a missing file.
Lines importCommand(const old::Folder& from, const fs::path& root, const std::string& database) {
  return {"import-mdb",  "--mdb", from.mdb.string(), "--files", from.files.string(), "--root",
          root.string(), "--db",  database};
}

// Each test gets its own root and store of the engine under test, with an older installation made
// in a folder below that root. The tests run the real program on them and then look at its output,
// the store or the served pages.
class ImportMdbHttp : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip in the base class returns only from the base's SetUp, so it has to be asked for here
    // before going on.
    if (IsSkipped()) return;
    SKIP_UNLESS_PROGRAM_BUILT();
  }
  Lines importArgs(const Lines& more = {}) const {
    Lines args = importCommand(old_, fixture_.root(), fixture_.database().string());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Reads the store directly, past the server. An unknown name gives no rows, and at(0) then
  // throws, which fails the test.
  std::string storedPassword(const std::string& name) const {
    auto database = store::openStore(fixture_.database());
    return database->query(store::sql::kAccountsByName, {name}).rows.at(0).at(1).asText();
  }

  const fs::path program_ = testing_support::netdiskProgram();
  // Declared before `old_`, whose initializer needs this root: members are initialized in the
  // order of their declaration.
  NetdiskFixture fixture_{GetParam()};
  old::Folder old_ = old::make(fixture_.root() / "old");
};

TEST_P(ImportMdbHttp, ImportedUsersSignInSeeTheirEntriesByCategoryAndDownloadTheirFiles) {
  const ProgramOutput imported = runNetdisk(importArgs());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // The older installation has three more accounts, refused for their names; the sample test below
  // renames them and gets 12.
  EXPECT_EQ(imported.outLines().at(0), "imported 9 accounts, 27 entries and 25 stored files");
  EXPECT_TRUE(contains(imported.err, " level=info event=import_finished accounts=9 entries=27 "))
      << imported.err;

  ServeProcess served(program_, fixture_.root(), fixture_.database());
  HttpClient stranger(served.port());
  NetdiskPage strangerPage = NetdiskServer::open(stranger);
  // The stored form itself is sent as the password. A sign-in that compared it with the stored
  // text as a clear password would let it in. The stranger has a client of its own, so the failed
  // attempt stays apart from the session used below.
  EXPECT_THROW(NetdiskServer::signIn(stranger, strangerPage, old::kCryptName, old::kCryptForm),
               std::exception)
      << "another scheme's stored form is no password";
  HttpClient client(served.port());
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, old::kClearName, old::kClearPassword);
  // Read after the sign-in, since that is the step that replaces the clear text. The two checks
  // together show that the new form is a hash and that it is one of the same password.
  const std::string stored = storedPassword(old::kClearName);
  EXPECT_TRUE(store::isHashedForm(stored)) << "the clear password is hashed at sign-in";
  EXPECT_TRUE(store::CheckPassword(old::kClearPassword, stored));

  // Sends one click as the page would and returns the whole reply as text, in which the titles are
  // then searched for. `page` is captured by reference, so all clicks act on the same page and
  // session.
  auto click = [&](const char* button) {
    return NetdiskServer::post(client, page, "[" + event("click", page.id(button)) + "]").dump();
  };
  // The server remembers the chosen view between clicks: the same btnFltDoc lists shared documents
  // after btnPubFile and the user's own after btnMyFile. The order of these clicks is therefore
  // part of the test.
  click("btnPubFile");
  const std::string sharedDocuments = click("btnFltDoc");
  EXPECT_TRUE(contains(sharedDocuments, old::kSharedTitle));
  EXPECT_FALSE(contains(sharedDocuments, "会议纪要1.pdf")) << "alice's, not shared";
  const std::string sharedVideos = click("btnFltVideo");
  EXPECT_TRUE(contains(sharedVideos, old::kVideoTitle));
  EXPECT_TRUE(contains(sharedVideos, "培训视频27.mp4"));
  click("btnMyFile");
  const std::string ownDocuments = click("btnFltDoc");
  EXPECT_TRUE(contains(ownDocuments, "会议纪要1.pdf"));
  EXPECT_FALSE(contains(ownDocuments, "会议纪要24.pdf")) << "frank's, though shared";

  // The download goes through the signed-in session, whose cookie has to be passed by hand with a
  // plain GET.
  const auto download =
      client.get(std::string("/files/") + old::kSharedType + "/" + old::kSharedResName,
                 {{"Cookie", page.cookie}});
  EXPECT_EQ(download.status, 200);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both file bodies.
  EXPECT_TRUE(download.body == old::sharedFileBytes()) << "byte for byte";
}

// The steps build on one another in a single store: a dry run on the empty store, a real import, a
// refused repeat, and a merge that finds nothing left to add.
TEST_P(ImportMdbHttp, ADryRunOnlyReportsAndASecondImportIsRefusedUnlessMerged) {
  const ProgramOutput dry = runNetdisk(importArgs({"--dry-run"}));
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  const Lines lines = dry.outLines();
  EXPECT_EQ(lines.at(0),
            "would import 9 accounts, 27 entries and 25 stored files (dry run: nothing written)");
  // These are beginnings of lines, looked for anywhere in the report, so neither their order nor
  // the text after them matters. For carol, say, the reason that follows the name is left open.
  for (const std::string& expected :
       {std::string(
            "account not imported: abcdefghijk: the name is longer than 10 characters (11)"),
        std::string(
            "account not imported: Wang: the names Wang wang are equal but for letter case"),
        std::string("password to set: carol: "),
        std::string("stored file missing: entry 12 (丢失的照片.jpg): files/pic/") +
            old::kMissingResName,
        std::string("file that no entry names, not imported: files/") + old::kUnnamedFile,
        std::string("value longer than its column's width, kept whole: entry 14 FTitleName"),
        std::string("note: entry 5 (培训视频5.mp4): FDate 2019/7/6 9:05:09 becomes 2019-07-06 "
                    "09:05:09")}) {
    bool found = false;
    for (const std::string& line : lines) found = found || line.starts_with(expected);
    EXPECT_TRUE(found) << expected << "\n" << dry.out;
  }
  EXPECT_TRUE(testing_support::filesBelow(fixture_.root() / "files").empty());
  EXPECT_FALSE(contains(dry.err, "event=import_finished")) << dry.err;

  // This also shows that the dry run wrote no rows: had it done so, the import would be refused as
  // the next one is.
  ASSERT_EQ(runNetdisk(importArgs()).exitCode, 0);
  const ProgramOutput again = runNetdisk(importArgs());
  EXPECT_EQ(again.exitCode, 1);
  // The whole error output is compared, so one extra log line would fail this.
  EXPECT_EQ(again.err,
            "netdisk import-mdb: the store already holds 9 accounts and 27 entries; import into "
            "an empty one, or add --merge to import beside them\n");
  const ProgramOutput merged = runNetdisk(importArgs({"--merge"}));
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  // Success with zero counts: merging the same installation again does not duplicate its accounts,
  // entries or files.
  EXPECT_EQ(merged.outLines().at(0), "imported 0 accounts, 0 entries and 0 stored files");
  EXPECT_TRUE(contains(merged.err, " event=import_finished accounts=0 entries=0 ")) << merged.err;
}

// Runs each TEST_P above once per store engine; GetParam() hands the engine to the fixture.
INSTANTIATE_TEST_SUITE_P(BothStores, ImportMdbHttp,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

// A failed import into a root without a database leaves none behind, whether it fails before
// reading (no db.mdb) or once the rows are read (a stored file is in the way).
TEST(ImportMdbIntoAFileHttp, AFailedImportLeavesNoDatabaseFileBehind) {
  SKIP_UNLESS_PROGRAM_BUILT();
  // The root has to start without a database, or the checks at the end would find one that the
  // import had not made.
  NetdiskFixture scratch(false);
  const old::Folder from = old::make(scratch.root() / "old");
  const fs::path database = scratch.root() / "db.sqlite3";
  const fs::path inTheWay = scratch.root() / "files" / old::kSharedType / old::kSharedResName;
  // `why` labels the case in failures, `says` must appear in the error output, and `prepare` runs
  // just before the import.
  struct Case {
    const char* why;
    const char* says;
    Lines args;
    std::function<void()> prepare;
  };
  Lines noMdb = importCommand(from, scratch.root(), database.string());
  // Replaces the path after --mdb. The other arguments stay valid, so the missing file is the one
  // cause of failure.
  noMdb.at(2) = (scratch.root() / "none.mdb").string();
  // Puts different bytes where the import would store the shared document, which makes the copy
  // fail after the rows have been read.
  auto fileInTheWay = [&] {
    fs::create_directories(inTheWay.parent_path());
    std::ofstream(inTheWay) << "another file";
  };
  // Both cases share one root and nothing is cleaned up between them. The planted file comes
  // second so that it is not there for the first case, and the second relies on the first having
  // left no database.
  for (const Case& failing :
       {Case{"no db.mdb", "no database file at", noMdb, [] {}},
        Case{"a stored file in the way", "files/doc/",
             importCommand(from, scratch.root(), database.string()), fileInTheWay}}) {
    SCOPED_TRACE(failing.why);
    failing.prepare();
    const ProgramOutput ran = runNetdisk(failing.args);
    EXPECT_EQ(ran.exitCode, 1) << ran.out;
    EXPECT_TRUE(contains(ran.err, failing.says)) << ran.err;
    EXPECT_FALSE(fs::exists(database)) << ran.err;
    // SQLite keeps its write-ahead log beside the database under this name; deleting the main file
    // alone would leave it behind.
    EXPECT_FALSE(fs::exists(database.string() + "-wal"));
  }
}

// The sample program writes the older installation the tests import, into a folder of its own,
// and never into one that holds something; --rename on the command line brings its refused
// accounts over.
TEST(SampleMdbHttp, WritesAnInstallationTheImportReadsIntoAnEmptyFolderOnly) {
  SKIP_UNLESS_PROGRAM_BUILT();
  NetdiskFixture scratch(false);
  // The sample program is looked for in the same folder as netdisk.
  const fs::path sample = testing_support::netdiskProgram().parent_path() / "netdisk-sample-mdb";
  const fs::path folder = scratch.root() / "sample";
  const ProgramOutput wrote = testing_support::runProgram(sample, {folder.string()});
  ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
  const old::Folder from{folder / "db.mdb", folder / "files"};
  Lines args = importCommand(from, scratch.root(), (scratch.root() / "db.sqlite3").string());
  // Kept last, so that the real import below can overwrite it through args.back().
  args.push_back("--dry-run");
  const ProgramOutput dry = runNetdisk(args);
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.outLines().at(0),
            "would import 9 accounts, 27 entries and 25 stored files (dry run: nothing written)");
  // Takes the place of --dry-run, which turns the same command into a real import. The two renames
  // use both spellings of the option. "abc" is within the limit of 10 characters, and moving wang
  // to wang2 leaves Wang without a rival, so three accounts join the 9, with three entries and
  // three files.
  args.back() = "--rename=abcdefghijk=abc";
  args.insert(args.end(), {"--rename", "wang=wang2"});
  const ProgramOutput renamed = runNetdisk(args);
  ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
  EXPECT_EQ(renamed.outLines().at(0), "imported 12 accounts, 30 entries and 28 stored files");

  const ProgramOutput again = testing_support::runProgram(sample, {folder.string()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(contains(again.err, "is not empty")) << again.err;
}

// A PostgreSQL database that has no tables yet, as made by createdb: a dry run reads it as an
// empty store and leaves it so; the import makes the tables.
TEST(ImportMdbPostgresHttp, ADryRunLeavesADatabaseWithoutTablesAsItIsAndTheImportMakesThem) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  SKIP_UNLESS_PROGRAM_BUILT();
  NetdiskFixture scratch;
  const old::Folder from = old::make(scratch.root() / "old");
  // Made without tables, unlike the store of `scratch`, of which this test uses only the root
  // folder.
  testing_support::PostgresTestDatabase empty(false);
  std::string uri = empty.uri();
  // Turns "user@host" into "user:password@host", so that there is a password to look for in the
  // output. The test's own connections use empty.uri(), which lacks it.
  uri.insert(uri.find('@'), ":s3cret");  // trust authentication ignores it; no message shows it
  const Lines args = importCommand(from, scratch.root(), uri);

  // A copy, so that `args` stays free of --dry-run for the real import.
  Lines dryArgs = args;
  dryArgs.push_back("--dry-run");
  const ProgramOutput dry = runNetdisk(dryArgs);
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.outLines().at(0),
            "would import 9 accounts, 27 entries and 25 stored files (dry run: nothing written)");
  // The dry run had to report on a store without tables, and must not have made them in order to
  // count what is there.
  EXPECT_FALSE(store::postgresHoldsTables(empty.uri()));

  const ProgramOutput imported = runNetdisk(args);
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // The closing line names the store in its masked form, so the expected text is built with the
  // same function.
  EXPECT_EQ(imported.outLines().back(), "netdisk: the older installation is in " +
                                            store::maskedLocation(uri) + " and " +
                                            (scratch.root() / "files").string());
  EXPECT_FALSE(contains(imported.out, "s3cret"));
  // A new connection sees what the import committed. Of the two counts below, the first comes from
  // the table and the second is the planner's estimate, which PostgreSQL updates on ANALYZE or
  // VACUUM; its catalog holds unquoted names in lower case, hence "tbfile".
  auto filled = store::openPostgres(empty.uri());
  EXPECT_EQ(filled->query("SELECT count(*) FROM tbFile").rows[0][0], store::Value(27));
  // The planner knows the entries at once, without waiting for autovacuum.
  EXPECT_EQ(
      filled->query("SELECT reltuples::bigint FROM pg_class WHERE relname = 'tbfile'").rows[0][0],
      store::Value(27));
}

}  // namespace
