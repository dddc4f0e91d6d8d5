// What every store's connection does alike: bound parameters, letter case, the refusals the
// forms tell apart, and init-db over existing rows.
#include "store/Database.h"

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "EntryLists.h"
#include "TempDatabase.h"
#include "base/Log.h"
#include "store/DataSet.h"
#include "store/DatabaseLocation.h"
#include "store/Statements.h"

namespace store {
namespace {

class DatabaseTest : public testing_support::StoreTest {};

TEST_P(DatabaseTest, RunsStatementsWithBoundParameters) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  const std::string sql =
      "INSERT INTO tbFile (FTitleName, FTitleKey, FSize, FType, FTypeKey, FIsShare, FOwner, "
      "FOwnerKey) VALUES (?1, casefold(?1), ?2, ?3, casefold(?3), ?4, ?5, casefold(?5)) "
      "RETURNING FID";
  std::int64_t first =
      database->insertReturningKey(sql, {"a'; DROP TABLE tbFile; --", "", "doc", true, "bob"});
  std::int64_t second = database->insertReturningKey(sql, {"b", "10", "pic", false, "bob"});
  EXPECT_EQ(second, first + 1);

  Rows rows = database->query("SELECT FID, FTitleName, FIsShare, FDate FROM tbFile ORDER BY FID");
  EXPECT_EQ(rows.columns, (std::vector<std::string>{"FID", "FTitleName", "FIsShare", "FDate"}));
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[0], (std::vector<Value>{first, "a'; DROP TABLE tbFile; --", 1, Value()}));

  EXPECT_EQ(database->execute("UPDATE tbFile SET FIsShare = ? WHERE FOwner = ?", {true, "bob"}), 2);
  EXPECT_EQ(database->execute("DELETE FROM tbFile WHERE FID = ?", {first + 100}), 0);
  EXPECT_EQ(database->execute("SELECT count(*) FROM tbFile"), 0);
}

TEST_P(DatabaseTest, RefusesWrongParameterCountsAndBadStatements) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  EXPECT_THROW(database->query("SELECT * FROM tbFile WHERE FID = ?"), StoreError);
  EXPECT_THROW(database->query("SELECT * FROM tbFile", {1}), StoreError);
  EXPECT_THROW(database->execute("DELETE FROM tbUser; DELETE FROM tbFile"), StoreError);
  try {
    database->query("SELECT * FROM tbNothing");
    FAIL();
  } catch (const StoreError& error) {
    EXPECT_STREQ(error.what(), GetParam() == testing_support::StoreEngine::Sqlite
                                   ? "no such table: tbNothing"
                                   : "relation \"tbnothing\" does not exist");
  }
  // A failed statement leaves the connection usable.
  EXPECT_EQ(database->query("SELECT count(*) FROM tbUser").rows.at(0).at(0), Value(0));
}

TEST_P(DatabaseTest, WritesAreVisibleToAnotherConnectionAtOnce) {
  TempDatabase temp(GetParam());
  auto writer = temp.connect();
  auto reader = temp.connect();
  writer->execute(sql::kAddAccount, {"ann", "pw"});
  EXPECT_EQ(
      reader->query("SELECT FPSW FROM tbUser WHERE FUserKey = casefold(?)", {"ANN"}).rows.size(),
      1u);
}

TEST_P(DatabaseTest, LooksUpNamesWithoutRegardToCaseOfAnyLetter) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  for (const char* name : {"Émile", "Ärzte", "ΣΟΦΟΣ", "Alice", "Straße"})
    database->execute(sql::kAddAccount, {name, ""});
  struct Lookup {
    const char* asked;
    const char* found;
  };
  const Lookup lookups[] = {
      {"émile", "Émile"}, {"ÉMILE", "Émile"}, {"äRZTE", "Ärzte"},    {"σοφος", "ΣΟΦΟΣ"},
      {"ΣΟΦΟς", "ΣΟΦΟΣ"}, {"aLiCe", "Alice"}, {"STRASSE", "Straße"}, {"Emile", nullptr},
      {"Arzte", nullptr}, {"Alic", nullptr},
  };
  for (const Lookup& lookup : lookups) {
    Rows rows = database->query(sql::kAccountsByName, {lookup.asked});
    if (lookup.found) {
      ASSERT_EQ(rows.rows.size(), 1u) << lookup.asked;
      EXPECT_EQ(rows.rows[0][0], Value(lookup.found));
    } else {
      EXPECT_TRUE(rows.rows.empty()) << lookup.asked;
    }
  }
  EXPECT_THROW(database->execute(sql::kAddAccount, {"émile", ""}), StoreError)
      << "account names are unique without regard to case";
}

TEST_P(DatabaseTest, AccountNamesHoldAtMostTenCharacters) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  const std::string sql = sql::kAddAccount;
  EXPECT_EQ(database->execute(sql, {"网络硬盘网络硬盘网络", "x"}), 1);
  EXPECT_EQ(database->execute(sql, {"abcdefghij", "x"}), 1);
  try {
    database->execute(sql, {"网络硬盘网络硬盘网络硬", "x"});
    FAIL() << "an 11-character name was stored";
  } catch (const StoreError& error) {
    EXPECT_STREQ(error.what(), "CHECK constraint failed: 用户名不能超过10个字符")
        << "both engines name the constraint alike";
    EXPECT_EQ(error.kind(), StoreError::Kind::Check);
    EXPECT_EQ(error.constraint(), "用户名不能超过10个字符");
  }
  EXPECT_THROW(database->execute(sql, {"abcdefghijk", "x"}), StoreError);
}

TEST_P(DatabaseTest, ATakenNameIsToldApartFromOtherRefusals) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  const std::string sql = sql::kAddAccount;
  database->execute(sql, {"Ann", "x"});
  struct Case {
    const char* what;
    std::function<void()> statement;
    StoreError::Kind kind;
  } cases[] = {
      {"same name",
       [&] {
         database->execute(sql, {"Ann", "y"});
       },
       StoreError::Kind::Duplicate},
      {"other case",
       [&] {
         database->execute(sql, {"aNN", "y"});
       },
       StoreError::Kind::Duplicate},
      {"too long",
       [&] {
         database->execute(sql, {"abcdefghijk", "y"});
       },
       StoreError::Kind::Check},
      {"no table", [&] { database->execute("INSERT INTO tbNone VALUES (1)"); },
       StoreError::Kind::Other},
  };
  for (const auto& c : cases) {
    try {
      c.statement();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.what();
    }
  }
}

TEST_P(DatabaseTest, CreateSchemaKeepsExistingRows) {
  TempDatabase temp(GetParam());
  temp.connect()->execute(sql::kAddAccount, {"kim", "pw"});
  createStoreSchema(temp.path());
  auto columns = temp.connect()->query("SELECT * FROM tbUser");
  EXPECT_EQ(columns.columns, (std::vector<std::string>{"FUser", "FPSW", "FUserKey"}));
  EXPECT_EQ(columns.rows.size(), 1u);
}

// A server that restarts, or ends a connection, costs one failed statement per connection.
// Serving leaves the entries' keys to a check that runs once it listens: keys that another tool
// wrote wrong stay until then, and the check mends them in every range of entries it reads, an
// ASCII title keyed otherwise than lower() of it too.
TEST_P(DatabaseTest, EntryKeysLeftForLaterAreMendedInEveryRangeOfEntries) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  for (int key : {1, 20000, 20001, 45000}) {
    database->execute(
        "INSERT INTO tbFile (FID, FTitleName, FType, FOwner) VALUES (?, 'Straße', 'DOC', 'Émile')",
        {key});
  }
  database->execute(
      "INSERT INTO tbFile (FID, FTitleName, FType, FOwner) VALUES (7, 'Notes', 'doc', 'ann')");
  database->execute(
      "UPDATE tbFile SET FTitleKey = 'straße', FTypeKey = 'DOC', FOwnerKey = 'Émile' "
      "WHERE FTitleName = 'Straße'");
  database->execute("UPDATE tbFile SET FTitleKey = 'Notes' WHERE FID = 7");
  const char* const keys = "SELECT FTitleKey, FTypeKey, FOwnerKey FROM tbFile ORDER BY FID";
  const auto written = database->query(keys).rows;

  upgradeStoreSchema(temp.path(), EntryKeys::MendLater);
  EXPECT_EQ(database->query(keys).rows, written);
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(mendStoreEntryKeys(temp.path(), stopped.get_token()), 0);
  EXPECT_EQ(database->query(keys).rows, written);

  EXPECT_EQ(mendStoreEntryKeys(temp.path(), {}), 5);
  const std::vector<Value> mended{"strasse", "doc", "émile"};
  EXPECT_EQ(
      database->query(keys).rows,
      (std::vector<std::vector<Value>>{mended, {"notes", "doc", "ann"}, mended, mended, mended}));
  EXPECT_EQ(mendStoreEntryKeys(temp.path(), {}), 0);
}

TEST(PostgresDatabaseTest, ALostConnectionIsOpenedAgainByTheNextStatement) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto database = temp.connect();
  const Value backend = database->query("SELECT pg_backend_pid()").rows.at(0).at(0);
  // Prepared on the lost connection, so prepared again on the next.
  const char* const limited = "SELECT ? + 1 LIMIT 1";
  ASSERT_EQ(database->query(limited, {1}).rows.at(0).at(0), Value(2));
  ASSERT_EQ(temp.connect()->query("SELECT pg_terminate_backend(?, 5000)", {backend}).rows.at(0),
            std::vector<Value>{Value(true)});
  EXPECT_THROW(database->query("SELECT 1"), StoreError);
  EXPECT_FALSE(database->isOpen());
  EXPECT_EQ(database->query("SELECT 1").rows.at(0).at(0), Value(1));
  EXPECT_TRUE(database->isOpen());
  EXPECT_EQ(database->query(limited, {2}).rows.at(0).at(0), Value(3));
}

// The log tells once that the server is lost and once that it is back, however many connections
// find it out and however often they try, and never with the password of the URI.
TEST(PostgresDatabaseTest, TheLossOfTheServerAndItsReturnAreLoggedOnceEach) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto first = temp.connect();
  auto second = temp.connect();
  std::vector<std::string> lines;
  base::LogCapture capture([&](const std::string& line) { lines.push_back(line); });
  for (auto* database : {first.get(), second.get()}) {
    const Value backend = database->query("SELECT pg_backend_pid()").rows.at(0).at(0);
    ASSERT_EQ(temp.connect()->query("SELECT pg_terminate_backend(?, 5000)", {backend}).rows.at(0),
              std::vector<Value>{Value(true)});
  }
  EXPECT_THROW(first->query("SELECT 1"), StoreError);
  EXPECT_THROW(second->query("SELECT 1"), StoreError);
  EXPECT_EQ(first->query("SELECT 1").rows.size(), 1U);
  EXPECT_EQ(second->query("SELECT 1").rows.size(), 1U);
  auto unreachable = store::openStore("postgresql://netdisk_test:s3cret@127.0.0.1:1/netdisk");
  EXPECT_THROW(unreachable->open(), StoreError);
  EXPECT_THROW(unreachable->open(), StoreError);
  temp.connect();

  std::vector<std::string> events;
  for (const std::string& line : lines) {
    events.push_back(line.substr(line.find(" level="),
                                 line.find(' ', line.find(" event=") + 1) - line.find(" level=")));
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{
                " level=warn event=database_unreachable", " level=warn event=database_reachable",
                " level=warn event=database_unreachable", " level=warn event=database_reachable"}))
      << lines.size();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_NE(lines[2].find("postgresql://netdisk_test:***@127.0.0.1:1/netdisk"), std::string::npos)
      << lines[2];
}

// A read of a few rows is prepared once per connection; a count is planned for its values.
TEST(PostgresDatabaseTest, PreparesReadsWithALimitOnceAndKeepsThemThroughRollbacks) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto database = temp.connect();
  database->execute(sql::kAddAccount, {"kim", "pw"});
  const char* const window = "SELECT FUser FROM tbUser WHERE FUserKey = casefold(?) LIMIT 5";
  const char* const count = "SELECT count(*) FROM tbUser WHERE FUserKey = casefold(?)";
  auto prepared = [&] {
    std::vector<std::string> texts;
    for (const auto& row :
         database->query("SELECT statement FROM pg_prepared_statements ORDER BY statement").rows)
      texts.push_back(row.at(0).asText());
    return texts;
  };
  database->execute("BEGIN");
  EXPECT_EQ(database->query(window, {"KIM"}).rows.size(), 1U);
  database->execute("ROLLBACK");
  for (const char* name : {"Kim", "nobody"}) {
    EXPECT_EQ(database->query(window, {name}).rows.size(), name[0] == 'K' ? 1U : 0U);
    EXPECT_EQ(database->query(count, {name}).rows.at(0).at(0), Value(name[0] == 'K' ? 1 : 0));
  }
  EXPECT_EQ(prepared(),
            (std::vector<std::string>{"SELECT FUser FROM tbUser WHERE FUserKey = $1 LIMIT 5"}));

  // One the server refuses to prepare is refused the same way again, not run by a name it lacks.
  auto refusal = [&] {
    try {
      database->query("SELECT nothing FROM tbUser LIMIT 1");
    } catch (const StoreError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  const std::string first = refusal();
  EXPECT_NE(first.find("nothing"), std::string::npos) << first;
  EXPECT_EQ(refusal(), first);
  // More distinct reads than the connection keeps prepared: it forgets them all and goes on.
  for (int limit = 1; limit <= 70; ++limit)
    EXPECT_EQ(database->query("SELECT ? LIMIT " + std::to_string(limit), {limit}).rows.at(0).at(0),
              Value(std::to_string(limit)));
  EXPECT_LE(prepared().size(), 64U);
  EXPECT_EQ(database->query(window, {"kim"}).rows.size(), 1U);
}

// Lists order entries of one date by FID; indexes made before they ended in it are made anew.
TEST(PostgresDatabaseTest, ServingMakesTheListsIndexesEndInTheKey) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto database = temp.connect();
  database->execute("DROP INDEX ixFileShared");
  database->execute("CREATE INDEX ixFileShared ON tbFile (FTypeKey, FIsShare, FDate)");
  const char* const columns =
      "SELECT c.relname, i.indnatts FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
      "WHERE c.relname IN ('ixfileshared', 'ixfileowned') ORDER BY c.relname";
  ASSERT_EQ(database->query(columns).rows.at(1).at(1), Value(3));
  upgradeStoreSchema(temp.path());
  EXPECT_EQ(database->query(columns).rows,
            (std::vector<std::vector<Value>>{{"ixfileowned", 4}, {"ixfileshared", 4}}));
}

// Rows that another tool wrote or changed: only the program folds, so serving mends their keys.
TEST(PostgresDatabaseTest, ServingFillsKeysThatNoLongerFitTheirTextAndNamesClashingNames) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto database = temp.connect();
  database->execute("INSERT INTO tbUser (FUser, FPSW, FUserKey) VALUES ('Émile', '', 'old')");
  database->execute(
      "INSERT INTO tbFile (FTitleName, FTitleKey, FType, FTypeKey, FOwner, FOwnerKey) "
      "VALUES ('Straße', 'straße', 'DOC', 'DOC', 'Émile', 'émile')");
  upgradeStoreSchema(temp.path());
  EXPECT_EQ(database->query(sql::kAccountsByName, {"ÉMILE"}).rows.size(), 1U);
  EXPECT_EQ(database->query("SELECT FTitleKey, FTypeKey, FOwnerKey FROM tbFile").rows.at(0),
            (std::vector<Value>{"strasse", "doc", "émile"}));

  database->execute("INSERT INTO tbUser (FUser, FPSW, FUserKey) VALUES ('éMILE', '', 'other')");
  try {
    upgradeStoreSchema(temp.path());
    FAIL() << "two names that fold alike";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreError::Kind::Duplicate);
    EXPECT_EQ(std::string(error.what())
                  .find("the account names éMILE, Émile differ only in letter case; rename or "
                        "delete all but one of them: postgresql://"),
              0U)
        << error.what();
  }
  EXPECT_EQ(database->query(sql::kAccountsByName, {"other"}).rows.size(), 1U)
      << "the database is left as it was";
}

// Folder names that another tool keyed apart but that fold alike in one place are named.
TEST(PostgresDatabaseTest, ServingNamesFolderNamesThatFoldAlikeInOnePlace) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto database = temp.connect();
  database->execute("INSERT INTO tbFolder (FOwner, FType, FName) VALUES ('ann', 'doc', 'Zoë')");
  database->execute("INSERT INTO tbFolder (FOwner, FType, FName) VALUES ('ann', 'doc', 'ZOË')");
  try {
    upgradeStoreSchema(temp.path());
    FAIL() << "two folder names that fold alike";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreError::Kind::Duplicate);
    EXPECT_EQ(std::string(error.what()).find("the folder names "), 0U) << error.what();
  }
  EXPECT_EQ(database->query("SELECT FNameKey FROM tbFolder ORDER BY FFolderID").rows,
            (std::vector<std::vector<Value>>{{"zoë"}, {"zoË"}}))
      << "the database is left as it was";
}

// What a tool other than the program can do: an insert without keys is keyed with lower(), and
// serving mends what lower() leaves. Serving gives a database of version 1 the triggers.
TEST(PostgresDatabaseTest, AnInsertWithoutKeysIsKeyedWithLowerAndServingAddsTheTriggers) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto database = temp.connect();
  for (const char* statement :
       {"DROP TRIGGER tbUserKeyOnInsert ON tbUser", "DROP TRIGGER tbFileKeysOnInsert ON tbFile",
        "UPDATE tbSchemaVersion SET FVersion = 1"})
    database->execute(statement);
  upgradeStoreSchema(temp.path());
  EXPECT_EQ(database->query("SELECT FVersion FROM tbSchemaVersion").rows,
            (std::vector<std::vector<Value>>{{3}}));

  database->execute("INSERT INTO tbUser (FUser, FPSW) VALUES ('ZOË', '')");
  database->execute(
      "INSERT INTO tbFile (FTitleName, FType, FOwner) VALUES ('Notes', 'Doc', 'Zoë')");
  DataSet list(*database);
  list.open(ownList("doc", "zoë"));
  EXPECT_EQ(list.recordCount(), 1U);
  EXPECT_EQ(database->query("SELECT FUserKey FROM tbUser").rows.at(0).at(0), Value("zoË"));
  upgradeStoreSchema(temp.path());
  EXPECT_EQ(database->query(sql::kAccountsByName, {"zoë"}).rows.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(BothStores, DatabaseTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace store
