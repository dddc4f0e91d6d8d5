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
#include "store/CaseFold.h"
#include "store/DataSet.h"
#include "store/Statements.h"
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

std::string versionZeroSchema() {
  std::ifstream in(fs::path(__FILE__).parent_path() / "fixtures" / "schema-v0.sql");
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().empty()) throw std::runtime_error("no fixtures/schema-v0.sql");
  return text.str();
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
  EXPECT_EQ(rowsOf(plain.get(), "PRAGMA user_version"), std::vector<std::string>{"2"});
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
  EXPECT_EQ(rowsOf(plain.get(), "PRAGMA user_version"), std::vector<std::string>{"2"});
  EXPECT_EQ(rowsOf(plain.get(), "SELECT FUserKey FROM tbUser ORDER BY rowid"),
            (std::vector<std::string>{"ann", "émile"}))
      << "an outdated key is filled again";
}

TEST(SchemaVersionTest, ANewerDatabaseIsRefusedAndLeftAsItWas) {
  TempDatabase temp;
  run(plainConnection(temp.path()).get(), "PRAGMA user_version = 3");
  for (auto step : {&upgradeSchema, &createSchema}) {
    try {
      step(temp.path());
      ADD_FAILURE() << "a database of version 3 was taken";
    } catch (const StoreError& error) {
      EXPECT_EQ(std::string(error.what()),
                "the database has schema version 3, newer than version 2 that this program "
                "knows; serve it with a newer netdisk: " +
                    temp.path().string());
    }
  }
  EXPECT_EQ(rowsOf(plainConnection(temp.path()).get(), "PRAGMA user_version"),
            std::vector<std::string>{"3"});
}

TEST(SchemaVersionTest, AFileOfVersionOneGetsTheTriggersThatKeyEveryWrite) {
  TempDatabase temp;
  auto shell = plainConnection(temp.path());
  run(shell.get(),
      "DROP TRIGGER tbUserKeyOnInsert; DROP TRIGGER tbUserKeyOnUpdate; "
      "DROP TRIGGER tbFileKeysOnInsert; DROP TRIGGER tbFileKeysOnUpdate; PRAGMA user_version = 1");
  upgradeSchema(temp.path());
  EXPECT_EQ(rowsOf(shell.get(), "PRAGMA user_version"), std::vector<std::string>{"2"});
  EXPECT_EQ(rowsOf(shell.get(), "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
            std::vector<std::string>{"4"});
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
