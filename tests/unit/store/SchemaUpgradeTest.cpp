// Databases made by the schema of version 0 (kept in fixtures/), by another tool, or by a newer
// program, met by upgradeSchema.
#include "store/Schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "EntryLists.h"
#include "TempDatabase.h"
#include "TestStores.h"
#include "store/CaseFold.h"
#include "store/DataSet.h"
#include "store/DatabaseLocation.h"
#include "store/DavStatements.h"
#include "store/Statements.h"
#include "store/postgres/PostgresConnection.h"
#include "store/postgres/PostgresDatabase.h"
#include "store/sqlite/SqliteDatabase.h"

namespace store {
namespace {

namespace fs = std::filesystem;

struct CloseConnection {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using RawConnection = std::unique_ptr<sqlite3, CloseConnection>;

// A connection as the sqlite3 shell has it: without anything the program registers.
RawConnection plainConnection(const fs::path& file) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  return RawConnection(raw);
}

void run(sqlite3* connection, const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message ? message : "";
  sqlite3_free(message);
  if (rc != SQLITE_OK) throw StoreError(text);
}

// The rows of a statement, each as one text of its values separated by "|".
std::vector<std::string> rowsOf(sqlite3* connection, const std::string& sql) {
  std::vector<std::string> rows;
  auto collect = [](void* out, int count, char** values, char**) {
    std::string row;
    for (int i = 0; i < count; ++i) {
      if (i > 0) row += '|';
      row += values[i] ? values[i] : "∅";
    }
    static_cast<std::vector<std::string>*>(out)->push_back(row);
    return 0;
  };
  if (sqlite3_exec(connection, sql.c_str(), collect, &rows, nullptr) != SQLITE_OK)
    throw StoreError(sqlite3_errmsg(connection));
  return rows;
}

// The text of fixtures/<name>: the schema an older program made, as it shipped.
std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(__FILE__).parent_path() / "fixtures" / name);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().empty()) throw std::runtime_error("no fixtures/" + name);
  return text.str();
}

std::string versionZeroSchema() {
  return fixture("schema-v0.sql");
}

const char* const kAccounts = "SELECT rowid, FUser, FPSW FROM tbUser ORDER BY rowid";
const char* const kEntries =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner "
    "FROM tbFile ORDER BY FID";

// A database as the program of version 0 left it: accounts and entries whose names, owners and
// titles differ in case from how they are looked up, and a last entry deleted, whose key stays
// used.
class SchemaUpgradeTest : public testing::Test {
 protected:
  SchemaUpgradeTest() : path_(temp_.folder() / "old.sqlite3") {
    auto old = plainConnection(path_);
    registerCaseFoldCollation(old.get());
    run(old.get(), "PRAGMA journal_mode=WAL");
    run(old.get(), versionZeroSchema());
    run(old.get(),
        "INSERT INTO tbUser VALUES ('Ann', 'secret'), ('Émile', '$argon2id$v=19$x');"
        "INSERT INTO tbFile (FTitleName, FResName, FSize, FDate, FType, FOwner) VALUES "
        "('Report.TXT', '20200101000000000.txt', '12', '2020-01-01 00:00:00', 'doc', 'ANN'),"
        "('Été.mp3', '20200101000000001.mp3', '34', '2020-01-02 00:00:00', 'music', 'émile'),"
        "('gone', '20200101000000002.txt', '5', '2020-01-03 00:00:00', 'doc', 'Ann');"
        "DELETE FROM tbFile WHERE FTitleName = 'gone';");
    accountsBefore_ = rowsOf(old.get(), kAccounts);
    entriesBefore_ = rowsOf(old.get(), kEntries);
  }

  TempDatabase temp_;
  fs::path path_;
  std::vector<std::string> accountsBefore_;
  std::vector<std::string> entriesBefore_;
};

TEST_F(SchemaUpgradeTest, KeepsEveryRowAndNeedsNothingOfTheProgramAfterwards) {
  upgradeSchema(path_);
  auto plain = plainConnection(path_);
  EXPECT_EQ(rowsOf(plain.get(), "PRAGMA user_version"), std::vector<std::string>{"3"});
  EXPECT_EQ(rowsOf(plain.get(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(rowsOf(plain.get(), "SELECT name FROM sqlite_master WHERE sql LIKE '%casefold%'"),
            std::vector<std::string>{});
  EXPECT_EQ(rowsOf(plain.get(), kAccounts), accountsBefore_);
  EXPECT_EQ(rowsOf(plain.get(), kEntries), entriesBefore_);
  EXPECT_EQ(rowsOf(plain.get(), "SELECT FUserKey FROM tbUser ORDER BY rowid"),
            (std::vector<std::string>{"ann", "émile"}));
  EXPECT_EQ(rowsOf(plain.get(), "SELECT FTitleKey, FTypeKey, FOwnerKey FROM tbFile ORDER BY FID"),
            (std::vector<std::string>{"report.txt|doc|ann", "été.mp3|music|émile"}));

  upgradeSchema(path_);
  EXPECT_EQ(rowsOf(plain.get(), kEntries), entriesBefore_) << "a second start changes nothing";
}

TEST_F(SchemaUpgradeTest, LooksUpWithoutRegardToCaseAfterwards) {
  upgradeSchema(path_);
  auto database = openSqlite(path_);
  EXPECT_EQ(database->query(sql::kAccountsByName, {"ANN"}).rows.size(), 1u);
  EXPECT_EQ(database->query(sql::kAccountsByName, {"ÉMILE"}).rows.size(), 1u);
  DataSet list(*database);
  list.open(ownList("Doc", "ann"));
  EXPECT_EQ(list.recordCount(), 1u);
  list.open(ownList("music", "Émile"));
  EXPECT_EQ(list.recordCount(), 1u);
  EXPECT_EQ(database->query(sql::kSameUpload, {"report.txt", "12", "Ann"}).rows.size(), 1u);
  try {
    database->execute(sql::kAddAccount, {"aNN", "x"});
    ADD_FAILURE() << "a name that differs only in case was added";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreError::Kind::Duplicate) << error.what();
  }
  const auto next = database->insertReturningKey(
      "INSERT INTO tbFile (FTitleName, FType, FOwner) VALUES ('new', 'doc', 'ann') RETURNING FID");
  EXPECT_EQ(next, 4) << "the deleted entry's key 3 stays used";
}

TEST_F(SchemaUpgradeTest, CreateSchemaUpgradesTooAndARestoredDumpIsNotRebuilt) {
  createSchema(path_);
  auto plain = plainConnection(path_);
  EXPECT_EQ(rowsOf(plain.get(), kEntries), entriesBefore_);
  // What a restore of .dump leaves: the tables of version 1 under version 0.
  run(plain.get(),
      "PRAGMA user_version = 0; UPDATE tbUser SET FUserKey = 'kept' WHERE FUser = 'Ann'");
  upgradeSchema(path_);
  EXPECT_EQ(rowsOf(plain.get(), "PRAGMA user_version"), std::vector<std::string>{"3"});
  EXPECT_EQ(rowsOf(plain.get(), "SELECT FUserKey FROM tbUser ORDER BY rowid"),
            (std::vector<std::string>{"ann", "émile"}))
      << "an outdated key is filled again";
}

TEST(SchemaVersionTest, ANewerDatabaseIsRefusedAndLeftAsItWas) {
  TempDatabase temp;
  run(plainConnection(temp.path()).get(), "PRAGMA user_version = 4");
  const auto upgrade = [](const std::filesystem::path& file) { upgradeSchema(file); };
  for (void (*step)(const std::filesystem::path&) : {+upgrade, &createSchema}) {
    try {
      step(temp.path());
      ADD_FAILURE() << "a database of version 4 was taken";
    } catch (const StoreError& error) {
      EXPECT_EQ(std::string(error.what()),
                "the database has schema version 4, newer than version 3 that this program "
                "knows; serve it with a newer netdisk: " +
                    temp.path().string());
    }
  }
  EXPECT_EQ(rowsOf(plainConnection(temp.path()).get(), "PRAGMA user_version"),
            std::vector<std::string>{"4"});
}

TEST(SchemaVersionTest, AFileOfVersionOneGetsTheTriggersThatKeyEveryWrite) {
  TempDatabase temp;
  auto shell = plainConnection(temp.path());
  run(shell.get(),
      "DROP TRIGGER tbUserKeyOnInsert; DROP TRIGGER tbUserKeyOnUpdate; "
      "DROP TRIGGER tbFileKeysOnInsert; DROP TRIGGER tbFileKeysOnUpdate; PRAGMA user_version = 1");
  upgradeSchema(temp.path());
  EXPECT_EQ(rowsOf(shell.get(), "PRAGMA user_version"), std::vector<std::string>{"3"});
  EXPECT_EQ(rowsOf(shell.get(),
                   "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
                   "('tbUserKeyOnInsert', 'tbUserKeyOnUpdate', 'tbFileKeysOnInsert', "
                   "'tbFileKeysOnUpdate')"),
            std::vector<std::string>{"4"});
}

// The rows a database of version 2 holds before its upgrade: keys and texts of every column, the
// last entry deleted.
const char* const kVersionTwoRows =
    "INSERT INTO tbUser (FUser, FPSW, FUserKey) VALUES ('Ann', 'pw', 'ann'), ('Émile', 'x', "
    "'émile');"
    "INSERT INTO tbFile (FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "FTitleKey, FTypeKey, FOwnerKey) VALUES "
    "('Report.TXT', '20200101000000000.txt', NULL, '12', '2020-01-01 00:00:00', 'doc', 1, 'Ann', "
    "'report.txt', 'doc', 'ann'),"
    "('Été.mp3', '20200101000000001.mp3', '', '34', '2020-01-02 00:00:00', 'music', 0, 'Émile', "
    "'été.mp3', 'music', 'émile'),"
    "('gone', 'x', '', '5', '2020-01-03 00:00:00', 'doc', 0, 'Ann', 'gone', 'doc', 'ann');"
    "DELETE FROM tbFile WHERE FTitleName = 'gone'";
const char* const kVersionTwoAccounts = "SELECT FUser, FPSW, FUserKey FROM tbUser ORDER BY FUser";
const char* const kVersionTwoEntries =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "FTitleKey, FTypeKey, FOwnerKey FROM tbFile ORDER BY FID";

// What the door's tables take after an upgrade: an entry put into a new folder, a property on it,
// a lock; and the entry keys go on after the deleted one.
void expectTheDoorsTablesWork(Database& database) {
  const auto folder =
      database.insertReturningKey(sql::kAddFolder, {"ann", "doc", 0, "Plans", "2027-01-02"});
  EXPECT_EQ(database.execute(sql::kSetEntryFolder, {folder, 1}), 1);
  EXPECT_THROW(database.execute(sql::kSetEntryFolder, {folder + 1, 2}), StoreError);
  database.execute(sql::kSetDavProperty, {1, 0, "urn:x", "p", "<v/>"});
  database.execute(sql::kAddDavLock, {"t", "/ann/doc", "ann", "shared", "0", Value(), 10});
  EXPECT_EQ(database.query(sql::kDavLocksUnder, {"/", 5}).rows.size(), 1U);
  EXPECT_EQ(database.insertReturningKey(
                "INSERT INTO tbFile (FTitleName, FType, FOwner, FTitleKey, FTypeKey, FOwnerKey) "
                "VALUES ('new', 'doc', 'ann', 'new', 'doc', 'ann') RETURNING FID"),
            4)
      << "the deleted entry's key 3 stays used";
}

TEST(SchemaVersionTest, AFileOfVersionTwoGetsTheDoorsTablesKeepingEveryRow) {
  TempDatabase temp;
  const fs::path path = temp.folder() / "v2.sqlite3";
  {
    // The old program's connection, whose lower() folds as casefold() does.
    auto program = plainConnection(path);
    registerCaseFoldFunction(program.get());
    run(program.get(), fixture("schema-v2.sql"));
    run(program.get(), std::string(kVersionTwoRows) + "; PRAGMA user_version = 2");
  }
  auto shell = plainConnection(path);
  const auto accounts = rowsOf(shell.get(), kVersionTwoAccounts);
  const auto entries = rowsOf(shell.get(), kVersionTwoEntries);

  upgradeSchema(path);
  EXPECT_EQ(rowsOf(shell.get(), "PRAGMA user_version"), std::vector<std::string>{"3"});
  EXPECT_EQ(rowsOf(shell.get(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(rowsOf(shell.get(), kVersionTwoAccounts), accounts);
  EXPECT_EQ(rowsOf(shell.get(), kVersionTwoEntries), entries);
  EXPECT_EQ(rowsOf(shell.get(), "SELECT count(*) FROM tbFile WHERE FFolderID IS NULL"),
            std::vector<std::string>{"2"});
  upgradeSchema(path);
  EXPECT_EQ(rowsOf(shell.get(), kVersionTwoEntries), entries) << "a second start changes nothing";

  expectTheDoorsTablesWork(*openSqlite(path));
  // The shell keeps the rules and the keys without anything of the program's.
  EXPECT_THROW(run(shell.get(), "UPDATE tbFile SET FFolderID = 99 WHERE FID = 2"), StoreError);
  EXPECT_THROW(run(shell.get(), "DELETE FROM tbFolder"), StoreError);
  EXPECT_THROW(run(shell.get(),
                   "INSERT INTO tbFolder (FOwner, FType, FName) VALUES ('ANN', 'Doc', 'PLANS')"),
               StoreError);
  run(shell.get(), "DELETE FROM tbFile WHERE FID = 1; DELETE FROM tbFolder");
  EXPECT_EQ(rowsOf(shell.get(), "SELECT count(*) FROM tbDavProperty"),
            std::vector<std::string>{"0"});
}

TEST(SchemaVersionTest, APostgresDatabaseOfVersionTwoGetsTheDoorsTablesKeepingEveryRow) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  testing_support::PostgresTestDatabase old(false);
  {
    postgres::Connection connection = postgres::connect(old.uri());
    postgres::run(connection.get(), "SET client_min_messages = warning");
    postgres::run(connection.get(), fixture("schema-postgresql-v2.sql"));
    postgres::run(connection.get(), std::string(kVersionTwoRows) +
                                        "; INSERT INTO tbSchemaVersion (FVersion) VALUES (2)");
  }
  auto database = openPostgres(old.uri());
  const auto accounts = database->query(kVersionTwoAccounts).rows;
  const auto entries = database->query(kVersionTwoEntries).rows;

  upgradeStoreSchema(old.uri());
  EXPECT_EQ(database->query("SELECT FVersion FROM tbSchemaVersion").rows,
            (std::vector<std::vector<Value>>{{3}}));
  EXPECT_EQ(database->query(kVersionTwoAccounts).rows, accounts);
  EXPECT_EQ(database->query(kVersionTwoEntries).rows, entries);
  EXPECT_EQ(database->query("SELECT count(*) FROM tbFile WHERE FFolderID IS NULL").rows,
            (std::vector<std::vector<Value>>{{2}}));
  upgradeStoreSchema(old.uri());
  EXPECT_EQ(database->query(kVersionTwoEntries).rows, entries);

  expectTheDoorsTablesWork(*database);
  database->execute(sql::kDeleteEntry, {1});
  EXPECT_EQ(database->query("SELECT count(*) FROM tbDavProperty").rows,
            (std::vector<std::vector<Value>>{{0}}));
}

TEST(SchemaVersionTest, AMissingDatabaseIsNotCreatedByTheUpgrade) {
  TempDatabase temp;
  const fs::path missing = temp.folder() / "none.sqlite3";
  upgradeSchema(missing);
  EXPECT_FALSE(fs::exists(missing));
}

// The file keys what the shell writes at once, folding ASCII letters as lower() does; the next
// start folds the rest.
TEST(FoldedKeysTest, RowsWrittenByAnotherToolAreKeyedAtOnceAndMendedAtTheNextStart) {
  TempDatabase temp;
  auto shell = plainConnection(temp.path());
  run(shell.get(),
      "INSERT INTO tbUser (FUser, FPSW) VALUES ('Zoë', 'pw'), ('Bob', 'pw');"
      "INSERT INTO tbFile (FTitleName, FType, FOwner) VALUES ('Notes', 'DOC', 'ZOË');"
      "INSERT INTO tbFile (FTitleName, FType, FOwner) VALUES ('Plan', 'Doc', 'ann');"
      "UPDATE tbFile SET FOwner = 'BOB', FOwnerKey = 'stale' WHERE FTitleName = 'Plan'");
  EXPECT_EQ(rowsOf(shell.get(), "SELECT FUserKey FROM tbUser ORDER BY rowid"),
            (std::vector<std::string>{"zoë", "bob"}));
  EXPECT_EQ(rowsOf(shell.get(), "SELECT FTitleKey, FTypeKey, FOwnerKey FROM tbFile ORDER BY FID"),
            (std::vector<std::string>{"notes|doc|zoË", "plan|doc|bob"}));
  try {
    run(shell.get(), "INSERT INTO tbUser (FUser, FPSW) VALUES ('BOB', 'pw')");
    ADD_FAILURE() << "a name that differs only in ASCII case was taken";
  } catch (const StoreError& error) {
    EXPECT_EQ(std::string(error.what()), "UNIQUE constraint failed: tbUser.FUserKey");
  }

  upgradeSchema(temp.path());
  EXPECT_EQ(rowsOf(shell.get(), "SELECT FTitleKey, FTypeKey, FOwnerKey FROM tbFile ORDER BY FID"),
            (std::vector<std::string>{"notes|doc|zoë", "plan|doc|bob"}));

  // lower() leaves Ë as it is, so the shell takes this name; the start finds the clash.
  run(shell.get(), "INSERT INTO tbUser (FUser, FPSW) VALUES ('ZOË', 'pw')");
  try {
    upgradeSchema(temp.path());
    ADD_FAILURE() << "two names that fold alike were kept";
  } catch (const StoreError& error) {
    EXPECT_NE(
        std::string(error.what()).find("the account names Zoë, ZOË differ only in letter case"),
        std::string::npos)
        << error.what();
  }
  EXPECT_EQ(rowsOf(shell.get(), "SELECT FUserKey FROM tbUser ORDER BY rowid"),
            (std::vector<std::string>{"zoë", "bob", "zoË"}));
}

// lower() leaves Ë as it is, so the shell takes two folder names that fold alike in one place;
// the start names them. In two places they are two folders.
TEST(FoldedKeysTest, FolderNamesThatFoldAlikeInOnePlaceAreNamedAtTheNextStart) {
  TempDatabase temp;
  auto shell = plainConnection(temp.path());
  run(shell.get(),
      "INSERT INTO tbFolder (FOwner, FType, FName) VALUES ('ann', 'doc', 'Zoë');"
      "INSERT INTO tbFolder (FOwner, FType, FParentID, FName) VALUES ('ann', 'doc', 1, 'ZOË')");
  upgradeSchema(temp.path());
  run(shell.get(), "INSERT INTO tbFolder (FOwner, FType, FName) VALUES ('ANN', 'DOC', 'ZOË')");
  try {
    upgradeSchema(temp.path());
    ADD_FAILURE() << "two folder names that fold alike were kept";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreError::Kind::Duplicate);
    EXPECT_EQ(std::string(error.what()),
              "the folder names Zoë, ZOË differ only in letter case; rename or delete all but "
              "one of them: " +
                  temp.path().string());
  }
  EXPECT_EQ(rowsOf(shell.get(), "SELECT FNameKey FROM tbFolder ORDER BY FFolderID"),
            (std::vector<std::string>{"zoë", "zoë", "zoË"}));
}

TEST(FoldedKeysTest, TheProgramsWritesKeepTheKeys) {
  TempDatabase temp;
  auto database = temp.connect();
  database->execute(sql::kAddAccount, {"Straße", "x"});
  database->execute("UPDATE tbUser SET FUser = 'ΣΟΦΟΣ'");
  const auto key = database->insertReturningKey(
      "INSERT INTO tbFile (FTitleName, FType, FOwner) VALUES ('A', 'Pic', 'Bob') RETURNING FID");
  database->execute("UPDATE tbFile SET FTitleName = 'Ärzte', FOwner = 'ΣΟΦΟΣ' WHERE FID = ?",
                    {key});
  EXPECT_EQ(database->query("SELECT FUserKey FROM tbUser").rows.at(0).at(0), Value("σοφοσ"));
  auto keys = database->query("SELECT FTitleKey, FTypeKey, FOwnerKey FROM tbFile").rows.at(0);
  EXPECT_EQ(keys, (std::vector<Value>{"ärzte", "pic", "σοφοσ"}));
}

}  // namespace
}  // namespace store
