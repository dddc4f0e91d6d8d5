/*
 * Checks when a SQLite store notices that its file is missing or holds no database. Both tests
 * work in the folder of a TempDatabase, beside the store it creates, and make a connection of
 * their own with openSqlite, from which failures are expected only at open() or at a statement.
 */
#include "store/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempDatabase.h"
#include "store/Schema.h"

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

  // The same connection object goes on: after two failures a query alone opens the file that now
  // exists, with no new call of open().
  createSchema(missing);
  EXPECT_EQ(database->query("SELECT count(*) FROM tbFile").rows.at(0).at(0), Value(0));
  EXPECT_TRUE(database->isOpen());
}

TEST(SqliteDatabaseTest, FileThatIsNotADatabaseIsRefusedAtOpen) {
  TempDatabase temp;
  const auto path = temp.folder() / "notes.txt";
  // The unnamed stream closes at the end of this statement, so the text is in the file before
  // open() reads it.
  std::ofstream(path) << "these are not the pages of a database, just some text long enough";
  auto database = openSqlite(path);
  EXPECT_THROW(database->open(), StoreError);
  EXPECT_FALSE(database->isOpen());
}

}  // namespace
}  // namespace store
