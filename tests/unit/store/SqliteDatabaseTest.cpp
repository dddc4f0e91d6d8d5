#include "store/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "TempDatabase.h"
#include "store/Schema.h"
#include "store/Statements.h"

namespace store {
namespace {

TEST(SqliteDatabaseTest, MissingFileFailsAtOpenAndAgainAtTheNextStatement) {
  TempDatabase temp;
  const auto missing = temp.folder() / "absent.sqlite3";
  auto database = openSqlite(missing);
  const std::string expected = "unable to open database file: " + missing.string();
  try {
    database->open();
    FAIL() << "opened a missing file";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.what(), expected);
  }
  EXPECT_FALSE(database->isOpen());
  try {
    database->query("SELECT 1");
    FAIL() << "ran a statement without a database";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.what(), expected);
  }
  EXPECT_FALSE(std::filesystem::exists(missing)) << "the server must not create the database";

  createSchema(missing);
  EXPECT_EQ(database->query("SELECT count(*) FROM tbFile").rows.at(0).at(0), Value(0));
  EXPECT_TRUE(database->isOpen());
}

TEST(SqliteDatabaseTest, FileThatIsNotADatabaseIsRefusedAtOpen) {
  TempDatabase temp;
  const auto path = temp.folder() / "notes.txt";
  std::ofstream(path) << "these are not the pages of a database, just some text long enough";
  auto database = openSqlite(path);
  EXPECT_THROW(database->open(), StoreError);
  EXPECT_FALSE(database->isOpen());
}

TEST(SqliteDatabaseTest, RunsStatementsWithBoundParameters) {
  TempDatabase temp;
  auto database = temp.connect();
  const std::string sql =
      "INSERT INTO tbFile (FTitleName, FSize, FType, FIsShare, FOwner) VALUES (?, ?, ?, ?, ?) "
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

TEST(SqliteDatabaseTest, RefusesWrongParameterCountsAndBadStatements) {
  TempDatabase temp;
  auto database = temp.connect();
  EXPECT_THROW(database->query("SELECT * FROM tbFile WHERE FID = ?"), StoreError);
  EXPECT_THROW(database->query("SELECT * FROM tbFile", {1}), StoreError);
  EXPECT_THROW(database->execute("DELETE FROM tbUser; DELETE FROM tbFile"), StoreError);
  try {
    database->query("SELECT * FROM tbNothing");
    FAIL();
  } catch (const StoreError& error) {
    EXPECT_STREQ(error.what(), "no such table: tbNothing");
  }
  // A failed statement leaves the connection usable.
  EXPECT_EQ(database->query("SELECT count(*) FROM tbUser").rows.at(0).at(0), Value(0));
}

TEST(SqliteDatabaseTest, WritesAreVisibleToAnotherConnectionAtOnce) {
  TempDatabase temp;
  auto writer = temp.connect();
  auto reader = temp.connect();
  writer->execute("INSERT INTO tbUser (FUser, FPSW) VALUES (?, ?)", {"ann", "pw"});
  EXPECT_EQ(
      reader->query("SELECT FPSW FROM tbUser WHERE FUserKey = casefold(?)", {"ANN"}).rows.size(),
      1u);
}

TEST(SqliteDatabaseTest, LooksUpNamesWithoutRegardToCaseOfAnyLetter) {
  TempDatabase temp;
  auto database = temp.connect();
  for (const char* name : {"Émile", "Ärzte", "ΣΟΦΟΣ", "Alice", "Straße"})
    database->execute("INSERT INTO tbUser (FUser, FPSW) VALUES (?, '')", {name});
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
  EXPECT_THROW(database->execute("INSERT INTO tbUser (FUser, FPSW) VALUES (?, '')", {"émile"}),
               StoreError)
      << "account names are unique without regard to case";
}

TEST(SqliteDatabaseTest, AccountNamesHoldAtMostTenCharacters) {
  TempDatabase temp;
  auto database = temp.connect();
  const std::string sql = "INSERT INTO tbUser (FUser, FPSW) VALUES (?, ?)";
  EXPECT_EQ(database->execute(sql, {"网络硬盘网络硬盘网络", "x"}), 1);
  EXPECT_EQ(database->execute(sql, {"abcdefghij", "x"}), 1);
  try {
    database->execute(sql, {"网络硬盘网络硬盘网络硬", "x"});
    FAIL() << "an 11-character name was stored";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("CHECK constraint failed"), std::string::npos)
        << error.what();
  }
  EXPECT_THROW(database->execute(sql, {"abcdefghijk", "x"}), StoreError);
}

TEST(SqliteDatabaseTest, ATakenNameIsToldApartFromOtherRefusals) {
  TempDatabase temp;
  auto database = temp.connect();
  const std::string sql = "INSERT INTO tbUser (FUser, FPSW) VALUES (?, ?)";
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
       StoreError::Kind::Other},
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

TEST(SqliteDatabaseTest, CreateSchemaKeepsExistingRows) {
  TempDatabase temp;
  temp.connect()->execute("INSERT INTO tbUser (FUser, FPSW) VALUES ('kim', 'pw')");
  createSchema(temp.path());
  auto columns = temp.connect()->query("SELECT * FROM tbUser");
  EXPECT_EQ(columns.columns, (std::vector<std::string>{"FUser", "FPSW", "FUserKey"}));
  EXPECT_EQ(columns.rows.size(), 1u);
}

}  // namespace
}  // namespace store
