// Moving the older installation that test support makes into a scratch store, on either engine,
// and files folder.
#include "server/import/MdbImport.h"

#include "server/import/MdbReader.h"
#include "store/DatabaseLocation.h"
#include "store/Password.h"
#include "store/Schema.h"
#include "store/Statements.h"
#include "store/sqlite/SqliteDatabase.h"

#include "FileContents.h"
#include "OldInstallation.h"
#include "TestStores.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <functional>
#include <optional>

namespace server {
namespace {

namespace fs = std::filesystem;
using testing_support::contents;
namespace old = testing_support::old_installation;
using testing_support::StoreEngine;

// Looks for a part of a line, since report lines also carry counts, paths and advice that a test
// need not spell out. An empty list gives false.
bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// A scratch root with the older installation and an empty store of the tables, on `engine`'s
// store; a PostgreSQL store that cannot be reached gets an SQLite file instead, for a test skipped
// before it runs.
class MdbImportTest : public testing::Test {
 protected:
  // The default serves the TEST_F tests, which run on SQLite alone; the parameterised fixture
  // passes its engine in.
  explicit MdbImportTest(StoreEngine engine = StoreEngine::Sqlite) : engine_(engine) {}
  ~MdbImportTest() override {
    // The connection is closed before its database file is deleted, and before postgres_, a
    // member, is destroyed after this body.
    database_.reset();
    fs::remove_all(root_);
  }

  MdbImportReport import(const MdbImportOptions& options = {}) {
    return importMdb({old_.mdb, old_.files}, database_.get(), files(), options);
  }
  fs::path files() const { return root_ / "files"; }
  bool onPostgres() const { return postgres_.has_value(); }
  // A second connection that refuses every write, as a dry run of the command opens the store.
  std::unique_ptr<store::Database> readOnlyConnection() {
    if (!onPostgres()) return store::openSqliteReadOnly(location_);
    auto connection = store::openStore(location_);
    // Applies to this new connection only; database_ can still write, so a test can go on to a
    // real import.
    connection->execute(store::sql::kReadOnlySession);
    return connection;
  }
  // The table name is joined into the SQL because a name cannot be bound as a parameter; callers
  // pass literals.
  std::int64_t count(const std::string& table) {
    return database_->query("SELECT count(*) FROM " + table).rows[0][0].asInt();
  }
  // Gives the columns in the order of the SELECT, which tests index directly: 0 is the title, 4
  // the date and 7 the owner. An entry that does not exist gives an empty vector, so check that
  // before indexing.
  std::vector<store::Value> entry(int fid) {
    auto rows = database_->query(
        "SELECT FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner FROM "
        "tbFile WHERE FID = ?",
        {fid});
    return rows.rows.empty() ? std::vector<store::Value>() : rows.rows[0];
  }
  // An unknown account gives an empty string, which the tests use as the sign that an account was
  // not imported.
  std::string storedPassword(const std::string& name) {
    auto rows = database_->query(store::sql::kAccountsByName, {name}).rows;
    return rows.empty() ? std::string() : rows[0][1].asText();
  }
  std::size_t placedFiles() const {
    std::size_t found = 0;
    // The iterator would throw on a folder that does not exist, and before an import there is
    // none.
    if (!fs::exists(files())) return 0;
    for (const auto& file : fs::recursive_directory_iterator(files()))
      found += file.is_regular_file() ? 1 : 0;
    return found;
  }

  static fs::path scratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "nd_import_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    return pattern;
  }
  // Runs as the initialiser of location_ and returns either a PostgreSQL URI or a file path;
  // store::openStore takes both.
  fs::path makeStore() {
    if (engine_ == StoreEngine::Postgres && !testing_support::storeUnavailable(engine_))
      return postgres_.emplace().uri();
    store::createSchema(root_ / "db.sqlite3");
    return root_ / "db.sqlite3";
  }

  // Members are initialised in the order they are declared, and each uses earlier ones: old_ needs
  // root_, makeStore reads engine_ and root_ and fills postgres_, and database_ opens location_.
  // Were postgres_ declared after location_, it would be filled before its own construction.
  StoreEngine engine_;
  fs::path root_ = scratchRoot();
  old::Folder old_ = old::make(root_ / "old");
  std::optional<testing_support::PostgresTestDatabase> postgres_;
  fs::path location_ = makeStore();
  std::unique_ptr<store::Database> database_ = store::openStore(location_);
};

// What depends on the store: the rows written, their keys, and what a refusal rolls back.
class MdbImportStoreTest : public testing::WithParamInterface<StoreEngine>, public MdbImportTest {
 protected:
  MdbImportStoreTest() : MdbImportTest(GetParam()) {}
  void SetUp() override { SKIP_UNLESS_STORE_AVAILABLE(GetParam()); }
};

TEST_P(MdbImportStoreTest, BringsOverAccountsEntriesAndStoredFilesAsTheOlderInstallationKeptThem) {
  const MdbImportReport report = import();

  // The three left out are the name that is too long and the pair that differs only in letter
  // case.
  EXPECT_EQ(count("tbUser"), old::kAccounts - 3);
  EXPECT_EQ(storedPassword(old::kClearName), old::kClearPassword);  // upgraded at sign-in
  EXPECT_EQ(storedPassword(old::kChineseName), old::kChinesePassword);
  // For these two accounts the older database holds a crypt or digest form, not the password
  // itself. The store gets a hash that the old form, typed as a password, does not open, and the
  // report lists both names as needing a new password.
  for (auto [name, form] : {std::pair{old::kCryptName, old::kCryptForm},
                            std::pair{old::kDigestName, old::kDigestForm}}) {
    const std::string stored = storedPassword(name);
    EXPECT_TRUE(store::isHashedForm(stored)) << name;
    EXPECT_FALSE(store::CheckPassword(form, stored)) << "the old form must not open " << name;
  }
  EXPECT_EQ(report.passwordsToSet, (std::vector<std::string>{old::kCryptName, old::kDigestName}));

  EXPECT_EQ(count("tbFile"), old::kEntries - old::kEntriesOfRefusedAccounts);
  EXPECT_EQ(
      entry(old::kSharedFid),
      (std::vector<store::Value>{old::kSharedTitle, old::kSharedResName, "", "10240",
                                 "2019-07-08 14:07:09", old::kSharedType, 1, old::kClearName}));
  EXPECT_EQ(entry(old::kVideoFid),
            (std::vector<store::Value>{old::kVideoTitle, "", old::kVideoUrl, "",
                                       "2019-07-10 14:09:09", "video", 1, old::kClearName}));
  EXPECT_EQ(entry(old::kOldFormDateFid)[4], store::Value(old::kOldFormDateInStoreForm));
  // size() counts bytes, so this only shows that nothing was cut at 50; the report line below
  // gives the length in characters.
  EXPECT_GT(entry(old::kLongTitleFid)[0].asText().size(), 50u);  // kept whole
  EXPECT_TRUE(anyContains(report.overlongValues, "entry 14 FTitleName: 76 characters, width 50"));

  EXPECT_EQ(report.filesPlaced, static_cast<std::size_t>(old::kStoredFilesToPlace));
  // Counts the files on disk as well, so the report cannot claim more or fewer than were placed.
  EXPECT_EQ(placedFiles(), report.filesPlaced);
  EXPECT_EQ(contents(files() / old::kSharedType / old::kSharedResName), old::sharedFileBytes());
  EXPECT_EQ(report.missingFiles.size(), 1u);
  EXPECT_TRUE(anyContains(report.missingFiles, old::kMissingResName));
  EXPECT_EQ(report.unnamedFiles,
            std::vector<std::string>{std::string("files/") + old::kUnnamedFile});
  EXPECT_EQ(report.sizeMismatches, std::vector<std::string>{});
}

TEST_P(MdbImportStoreTest, RefusesLongAndCaseTwinNamesWithTheirEntriesAndSaysHowToRenameThem) {
  const MdbImportReport report = import();
  // Both Wang and wang are refused, as neither has a better claim to the name; abcdefghijk has 11
  // characters where 10 are allowed.
  ASSERT_EQ(report.refusedAccounts.size(), 3u);
  EXPECT_TRUE(anyContains(report.refusedAccounts, "abcdefghijk: the name is longer than 10"));
  EXPECT_TRUE(anyContains(report.refusedAccounts, "Wang: the names Wang wang are equal"));
  EXPECT_TRUE(anyContains(report.refusedAccounts, "wang: the names Wang wang are equal"));
  EXPECT_EQ(report.entriesOfRefusedAccounts,
            static_cast<std::size_t>(old::kEntriesOfRefusedAccounts));
  EXPECT_TRUE(storedPassword(old::kCaseName).empty());
  // Entry 20 belongs to the account with the long name, as the rename test below shows, so it
  // stays behind with its owner.
  EXPECT_TRUE(entry(20).empty());
  const auto lines = report.lines(false);
  EXPECT_TRUE(anyContains(lines, "Import again into an empty store with --rename OLD=NEW"));
  EXPECT_TRUE(anyContains(lines, "set one with: netdisk user passwd carol"));
}

// --rename brings the refused accounts over under new names, with their entries; a rename that
// leaves names equal but for letter case, or gives no account's name, is refused whole.
TEST_P(MdbImportStoreTest, RenamedAccountsComeOverWithTheirEntriesAndAClashIsRefused) {
  struct Refused {
    std::vector<MdbRename> renames;
    const char* message;
  };
  // zed gives the ZED case something to clash with. It also means the store is not empty, which is
  // why these imports set merge.
  database_->execute(store::sql::kAddAccount, {"zed", "x"});
  const std::vector<Refused> refusals = {
      {{{"wang", "Wang2"}, {old::kLongName, "wang2"}},
       "--rename abcdefghijk=wang2: the new name clashes with --rename wang=Wang2, letter case "
       "aside"},
      {{{old::kLongName, "BOB"}},
       "--rename abcdefghijk=BOB: the new name clashes with the account bob of the older "
       "installation, letter case aside"},
      {{{old::kLongName, "ZED"}},
       "--rename abcdefghijk=ZED: an account named ZED, letter case aside, is in the store "
       "already"},
      {{{"nobody", "x"}}, "--rename nobody=x: the older installation has no account named nobody"},
      {{{old::kLongName, "abcdefghijkl"}},
       "--rename abcdefghijk=abcdefghijkl: the name is longer than 10 characters (12)"},
      {{{"wang", "w2"}, {"wang", "w3"}}, "--rename wang=w3: wang is renamed twice"},
  };
  for (const Refused& refused : refusals) {
    SCOPED_TRACE(refused.message);
    try {
      import({.merge = true, .renames = refused.renames});
      ADD_FAILURE() << "imported";
    } catch (const MdbImportError& e) {
      EXPECT_EQ(std::string(e.what()), refused.message);
    }
    // Only zed is left, so a refused rename brought over no account at all, not even those it did
    // not name.
    EXPECT_EQ(count("tbUser"), 1);
  }

  // Renaming wang alone settles the clash: Wang then comes over under its own name and keeps entry
  // 21, while entry 22 follows wang to wang2.
  const MdbImportReport report =
      import({.merge = true, .renames = {{old::kLongName, "abc"}, {"wang", "wang2"}}});
  // The message is evaluated only when the check fails, and then the list is not empty, so at(0)
  // does not throw.
  EXPECT_TRUE(report.refusedAccounts.empty()) << report.refusedAccounts.at(0);
  EXPECT_EQ(report.entriesOfRefusedAccounts, 0u);
  EXPECT_TRUE(anyContains(report.otherNotes, "account wang becomes wang2, with its 1 entries"));
  EXPECT_FALSE(storedPassword("abc").empty());
  EXPECT_TRUE(storedPassword(old::kLongName).empty());
  EXPECT_EQ(entry(20).at(7), store::Value("abc"));
  EXPECT_EQ(entry(21).at(7), store::Value("Wang"));
  EXPECT_EQ(entry(22).at(7), store::Value("wang2"));
}

TEST_P(MdbImportStoreTest, ADryRunReportsWhatAnImportDoesAndWritesNothing) {
  // On a connection that refuses writes, an import that tried to write to the store would fail
  // here and not merely leave traces.
  const MdbImportReport dry =
      importMdb({old_.mdb, old_.files}, readOnlyConnection().get(), files(), {.dryRun = true});
  EXPECT_EQ(count("tbUser"), 0);
  EXPECT_EQ(count("tbFile"), 0);
  EXPECT_FALSE(fs::exists(files()));
  EXPECT_TRUE(anyContains(dry.lines(true), "(dry run: nothing written)"));

  const MdbImportReport done = import();
  // The real import starts from the same untouched state, so the dry run must have foretold each
  // line, warnings included.
  EXPECT_EQ(dry.lines(false), done.lines(false));
}

TEST_P(MdbImportStoreTest, KeysTheStoreAssignsAfterAnImportFollowTheImportedOnes) {
  import();
  const std::int64_t highest = database_->query("SELECT max(FID) FROM tbFile").rows[0][0].asInt();
  // In PostgreSQL a sequence does not advance for rows that bring their own key, so the first key
  // it hands out after an import could collide with an imported one. Adding an entry without a key
  // shows that it goes on from the highest.
  const std::int64_t next = database_->insertReturningKey(
      std::string(store::sql::kImportEntryNewKey) + " RETURNING FID",
      {"new upload", "20240101000000000.txt", "", "1", "2024-01-01 00:00:00", "doc", 0, "bob"});
  EXPECT_EQ(next, highest + 1);
}

TEST_P(MdbImportStoreTest, AnEntryWhoseKeyIsTakenGetsOneAfterEveryKeptKey) {
  // Key 1 is occupied before the import, so the older entry 1 has to move. It must not take a key
  // that a later older entry keeps, hence 33 and not the first gap.
  database_->execute(store::sql::kImportEntry,
                     {1, "theirs", "", "", "", "2020-01-01 00:00:00", "doc", 0, "zed"});
  const MdbImportReport report = import({.merge = true});
  EXPECT_TRUE(anyContains(report.otherNotes, "entry 1 (会议纪要1.pdf): its key is taken"));
  const auto moved = database_->query("SELECT FID FROM tbFile WHERE FTitleName = '会议纪要1.pdf'");
  EXPECT_EQ(moved.rows.at(0).at(0), store::Value(33));  // after 32, the highest older key
}

TEST_F(MdbImportTest, ADryRunNeedsNoStoreYet) {
  // A null database is accepted for a dry run, which then reports as if the store were empty: all
  // but the three refused accounts would come over.
  const auto report = importMdb({old_.mdb, old_.files}, nullptr, files(), {.dryRun = true});
  EXPECT_EQ(report.accounts, static_cast<std::size_t>(old::kAccounts - 3));
}

TEST_P(MdbImportStoreTest, MergeSkipsAccountsTheStoreHasWithTheirEntriesAndGivesTakenKeysNewOnes) {
  // ALICE and alice count as the same account, so the older alice is skipped; the lookup of alice
  // further down finds the password of ALICE for the same reason.
  database_->execute(store::sql::kAddAccount, {"ALICE", "theirs"});
  database_->execute(store::sql::kImportEntry,
                     {3, "mine", "", "", "", "2020-01-01 00:00:00", "doc", 0, "ALICE"});
  const MdbImportReport report = import({.merge = true});

  EXPECT_TRUE(anyContains(report.refusedAccounts, "alice: an account of that name"));
  EXPECT_EQ(storedPassword("alice"), "theirs");
  EXPECT_EQ(storedPassword("bob"), "b0b!");
  // The store's own entry keeps key 3, and the older entry 3 is found once under another key,
  // neither lost nor doubled.
  EXPECT_EQ(entry(3)[0], store::Value("mine"));
  EXPECT_TRUE(entry(old::kSharedFid).empty());  // alice's
  EXPECT_EQ(database_->query("SELECT count(*) FROM tbFile WHERE FTitleName = '团建照片3.jpg'")
                .rows[0][0]
                .asInt(),
            1);
  EXPECT_TRUE(anyContains(report.otherNotes, "entry 3 (团建照片3.jpg): its key is taken"));
}

// What a refusal case changes before the import: the store, the older installation, the new
// files folder.
struct Scene {
  // db and from refer to the fixture's members, so what a case does to them is what the import
  // then meets.
  store::Database& db;
  const old::Folder& from;
  fs::path to;
};

// Each refusal leaves the store and the files folder as they were.
TEST_P(MdbImportStoreTest, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(const Scene&)> arrange;
    const char* message;
  };
  // Each message is only a part of the full text, because several of the real ones include the
  // scratch path, which differs from run to run.
  const std::vector<Case> cases = {
      {"the store holds an account",
       [](const Scene& s) {
         s.db.execute(store::sql::kAddAccount, {"zed", "x"});
       },
       "the store already holds 1 accounts and 0 entries"},
      {"no older database", [](const Scene& s) { fs::remove(s.from.mdb); }, "no database file at"},
      {"an empty file", [](const Scene& s) { std::ofstream(s.from.mdb, std::ios::trunc); },
       "db.mdb is empty"},
      {"a text file",
       [](const Scene& s) { std::ofstream(s.from.mdb, std::ios::trunc) << "not a database\n"; },
       "db.mdb is not an Access database"},
      {"an SQLite file",
       [](const Scene& s) {
         // The parent of the new files folder is the scratch root, so this extra database is
         // removed with it and does not count as a placed file.
         const fs::path made = s.to.parent_path() / "made.sqlite3";
         store::createSchema(made);
         fs::copy_file(made, s.from.mdb, fs::copy_options::overwrite_existing);
       },
       "db.mdb is not an Access database (it is an SQLite file)"},
      {"no older files folder", [](const Scene& s) { fs::remove_all(s.from.files); },
       "no files folder at"},
      {"a stored file in the way",
       [](const Scene& s) {
         // The name is that of a file the older installation holds in pic, so the import would
         // have to overwrite this one.
         fs::create_directories(s.to / "pic");
         std::ofstream(s.to / "pic" / "20190718140321009.jpg") << "someone else's";
       },
       "exists already, and the import never replaces a stored file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case may have deleted or overwritten parts of the older installation, so it is made
    // afresh, and the accounts and files of the last case are cleared. Entries need no clearing,
    // since each case ends by checking that there are none.
    fs::remove_all(root_ / "old");
    old_ = old::make(root_ / "old");
    fs::remove_all(files());
    database_->execute("DELETE FROM tbUser");
    c.arrange({*database_, old_, files()});
    // Counted after arrange, because a case may itself add an account or a file that must still be
    // there afterwards.
    const std::int64_t accountsBefore = count("tbUser");
    const std::size_t filesBefore = placedFiles();
    try {
      import();
      ADD_FAILURE() << "imported";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(count("tbUser"), accountsBefore);
    EXPECT_EQ(count("tbFile"), 0);
    EXPECT_EQ(placedFiles(), filesBefore);
  }
}

TEST_F(MdbImportTest, WithoutMdbToolsSaysWhichPackageToInstall) {
  const char* variable = getenv("PATH");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string path = variable ? variable : "";
  setenv("PATH", "/nonexistent", 1);
  try {
    import();
    ADD_FAILURE() << "imported";
  } catch (const MdbReadError& e) {
    EXPECT_STREQ(e.what(),
                 "mdb-export was not found: install Debian's package mdbtools (apt-get install "
                 "mdbtools)");
  }
  // The environment belongs to the whole process, and later tests need the mdbtools programs
  // again.
  setenv("PATH", path.c_str(), 1);
}

TEST_P(MdbImportStoreTest, AFailureWhilePlacingFilesRemovesThoseItPlacedSoThatARerunStartsClean) {
  fs::create_directories(files());
  // A plain file named music keeps the folder of that name from being made, so the import fails
  // while placing files rather than in its earlier checks.
  std::ofstream(files() / "music") << "a file where the music folder goes";
  EXPECT_THROW(import(), MdbImportError);
  EXPECT_EQ(count("tbUser"), 0);
  EXPECT_EQ(count("tbFile"), 0);
  EXPECT_EQ(placedFiles(), 1u);  // only what was there

  fs::remove(files() / "music");
  // The rerun would be refused with "exists already" if the failed import had left a single placed
  // file behind.
  const MdbImportReport report = import();
  EXPECT_EQ(placedFiles(), report.filesPlaced);
  EXPECT_EQ(count("tbFile"), old::kEntries - old::kEntriesOfRefusedAccounts);
}

TEST_F(MdbImportTest, ALinkInTheOlderFilesFolderIsNotFollowed) {
  const fs::path stored = old_.files / old::kSharedType / old::kSharedResName;
  fs::remove(stored);
  std::ofstream(root_ / "secret") << "not for the net disk";
  // The link takes the place of a stored file and points outside the older files folder; following
  // it would publish the contents of secret.
  fs::create_symlink(root_ / "secret", stored);
  const MdbImportReport report = import();
  EXPECT_TRUE(anyContains(report.missingFiles,
                          std::string(old::kSharedResName) + " is not a plain file; not imported"));
  // symlink_status looks at the path itself, so a link copied as a link would be noticed too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(files() / old::kSharedType / old::kSharedResName)));
  EXPECT_EQ(report.filesPlaced, static_cast<std::size_t>(old::kStoredFilesToPlace - 1));
}

TEST_F(MdbImportTest, AFileWhoseSizeDiffersFromFSizeIsImportedAndReported) {
  // Four bytes are appended to a file of 10240, which gives the 10244 in the report; the file is
  // placed with its real contents, not cut to FSize.
  std::ofstream(old_.files / old::kSharedType / old::kSharedResName, std::ios::app) << "more";
  const MdbImportReport report = import();
  EXPECT_EQ(report.sizeMismatches,
            std::vector<std::string>{"entry 7 (季度报告.pdf): files/doc/20190718140509123.pdf "
                                     "holds 10244 bytes, FSize says 10240"});
  EXPECT_EQ(contents(files() / old::kSharedType / old::kSharedResName),
            old::sharedFileBytes() + "more");
}

// Runs each TEST_P above once per store engine; the TEST_F tests are not affected.
INSTANTIATE_TEST_SUITE_P(BothStores, MdbImportStoreTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

TEST(MdbExportCsv, ReadsQuotedTextWithCommasQuotesAndLineBreaks) {
  // The first row's quoted value holds a comma, doubled quotes and a line break, and must stay one
  // field. In the second row nothing at all and "" both read as an empty string, so a parsed table
  // does not tell null from empty text.
  const MdbTable table = parseMdbExport("A,B,C\n1,\"x, \"\"y\"\"\nz\",\n,\"\",0\n");
  EXPECT_EQ(table.columns, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(table.rows,
            (std::vector<std::vector<std::string>>{{"1", "x, \"y\"\nz", ""}, {"", "", "0"}}));
  // Column names are found whatever their letter case, and the result is an index from 0.
  EXPECT_EQ(table.column("b"), 1u);
  // A row with fewer fields than the header, or a quote still open at the end, is an error rather
  // than a row filled up with blanks.
  EXPECT_THROW(parseMdbExport("A,B\n1\n"), MdbReadError);
  EXPECT_THROW(parseMdbExport("A\n\"open\n"), MdbReadError);
}

}  // namespace
}  // namespace server
