#include "store/Schema.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "store/CaseFold.h"
#include "store/StoreError.h"
#include "store/sqlite/SqliteDatabase.h"

namespace store {
namespace {

constexpr int kBusyTimeoutMs = 5000;

struct CloseConnection {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

[[noreturn]] void fail(sqlite3* connection) {
  const int code = sqlite3_extended_errcode(connection);
  throw StoreError(sqlite3_errmsg(connection), code == SQLITE_CONSTRAINT_UNIQUE
                                                   ? StoreError::Kind::Duplicate
                                                   : StoreError::Kind::Other);
}

void run(sqlite3* connection, const std::string& sql) {
  if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    fail(connection);
}

// The first column of the statement's first row as text, or empty without a row.
std::string firstText(sqlite3* connection, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) fail(connection);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  const int rc = sqlite3_step(raw);
  if (rc == SQLITE_DONE) return {};
  if (rc != SQLITE_ROW) fail(connection);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  return text ? text : "";
}

std::int64_t firstInteger(sqlite3* connection, const std::string& sql) {
  const std::string text = firstText(connection, sql);
  return text.empty() ? 0 : std::stoll(text);
}

bool hasTables(sqlite3* connection) {
  return firstInteger(connection,
                      "SELECT count(*) FROM sqlite_master "
                      "WHERE type = 'table' AND name IN ('tbUser', 'tbFile')") > 0;
}

// Whether both tables have their key columns. A database restored from the sqlite3 shell's .dump
// has them but reads as version 0, since the dump does not carry the version.
bool hasKeyColumns(sqlite3* connection) {
  return firstInteger(
             connection,
             "SELECT (SELECT count(*) FROM pragma_table_info('tbUser') "
             "WHERE name = 'FUserKey') + (SELECT count(*) FROM pragma_table_info('tbFile') "
             "WHERE name = 'FOwnerKey')") == 2;
}

bool fileHasFolderColumn(sqlite3* connection) {
  return firstInteger(connection,
                      "SELECT count(*) FROM pragma_table_info('tbFile') WHERE name = 'FFolderID'") >
         0;
}

Connection openFile(const std::filesystem::path& file, int flags) {
  sqlite3* raw = nullptr;
  configureSqliteOnce();
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  Connection connection(raw);
  if (rc != SQLITE_OK) throw StoreError(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  registerCaseFoldFunction(raw);
  // The tables and indexes of version 0 need their collation to be read and dropped.
  registerCaseFoldCollation(raw);
  return connection;
}

// Rebuilds the tables of version 0, which declared their text columns COLLATE casefold, as those
// of the current version: a column's collation cannot be altered in place. Old tables that are
// missing are made empty.
void upgradeFromVersion0(sqlite3* connection) {
  run(connection,
      "DROP INDEX IF EXISTS ixUserName; DROP INDEX IF EXISTS ixFileShared; "
      "DROP INDEX IF EXISTS ixFileOwned; "
      "CREATE TABLE IF NOT EXISTS tbUser (FUser, FPSW); "
      "CREATE TABLE IF NOT EXISTS tbFile (FID INTEGER PRIMARY KEY AUTOINCREMENT, FTitleName, "
      "FResName, FPlayURL, FSize, FDate, FType, FIsShare NOT NULL DEFAULT 0, FOwner); "
      "ALTER TABLE tbUser RENAME TO tbUserVersion0; "
      "ALTER TABLE tbFile RENAME TO tbFileVersion0;");
  run(connection, std::string(schemaSql()));
  run(connection,
      "INSERT INTO tbUser (rowid, FUser, FPSW, FUserKey) "
      "SELECT rowid, FUser, FPSW, casefold(FUser) FROM tbUserVersion0; "
      "INSERT INTO tbFile (FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, "
      "FOwner, FTitleKey, FTypeKey, FOwnerKey) "
      "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
      "casefold(FTitleName), casefold(FType), casefold(FOwner) FROM tbFileVersion0; "
      // The old sequence also counts entries deleted at the end, whose keys stay unused.
      "DELETE FROM sqlite_sequence WHERE name = 'tbFile'; "
      "UPDATE sqlite_sequence SET name = 'tbFile' WHERE name = 'tbFileVersion0'; "
      "DROP TABLE tbUserVersion0; DROP TABLE tbFileVersion0;");
}

// Names that fold alike, as "Ann, ann", or empty.
std::string clashingNames(sqlite3* connection) {
  return firstText(connection,
                   "SELECT group_concat(FUser, ', ') FROM tbUser GROUP BY casefold(FUser) "
                   "HAVING count(*) > 1 LIMIT 1");
}

// Folders in one place whose names fold alike, as "Plans, PLANS", or empty.
std::string clashingFolderNames(sqlite3* connection) {
  return firstText(connection,
                   "SELECT group_concat(FName, ', ') FROM tbFolder "
                   "GROUP BY casefold(FOwner), casefold(FType), coalesce(FParentID, 0), "
                   "casefold(FName) HAVING count(*) > 1 LIMIT 1");
}

// Runs `sql`, which writes keys; a clash of keys is refused with the names that clash.
template <class NamesOf>
void writeKeys(sqlite3* connection, const std::string& sql, const std::string& what,
               NamesOf namesOf) {
  try {
    run(connection, sql);
  } catch (const StoreError& error) {
    if (error.kind() != StoreError::Kind::Duplicate) throw;
    throw StoreError("the " + what + " " + namesOf(connection) +
                         " differ only in letter case; rename or delete all but one of them",
                     StoreError::Kind::Duplicate);
  }
}

void fillFoldedKeys(sqlite3* connection) {
  run(connection,
      "UPDATE tbFile SET FTitleKey = casefold(FTitleName), FTypeKey = casefold(FType), "
      "FOwnerKey = casefold(FOwner) WHERE FTitleKey IS NOT casefold(FTitleName) "
      "OR FTypeKey IS NOT casefold(FType) OR FOwnerKey IS NOT casefold(FOwner)");
  run(connection,
      "UPDATE tbDavLock SET FPathKey = casefold(FPath) WHERE FPathKey IS NOT casefold(FPath)");
  writeKeys(connection,
            "UPDATE tbUser SET FUserKey = casefold(FUser) WHERE FUserKey IS NOT casefold(FUser)",
            "account names", clashingNames);
  writeKeys(connection,
            "UPDATE tbFolder SET FOwnerKey = casefold(FOwner), FTypeKey = casefold(FType), "
            "FNameKey = casefold(FName) WHERE FOwnerKey IS NOT casefold(FOwner) "
            "OR FTypeKey IS NOT casefold(FType) OR FNameKey IS NOT casefold(FName)",
            "folder names", clashingFolderNames);
}

void bringUpToDate(sqlite3* connection, bool create) {
  run(connection, "PRAGMA journal_mode=WAL");
  run(connection, "BEGIN IMMEDIATE");
  try {
    const std::int64_t version = firstInteger(connection, "PRAGMA user_version");
    if (version > kSchemaVersion) {
      throw StoreError("the database has schema version " + std::to_string(version) +
                       ", newer than version " + std::to_string(kSchemaVersion) +
                       " that this program knows; serve it with a newer netdisk");
    }
    const bool tables = hasTables(connection);
    if (tables || create) {
      if (version == 0 && tables && !hasKeyColumns(connection)) upgradeFromVersion0(connection);
      // Version 3's column, which schema.sql's index on it needs; SQLite cannot add a column
      // only if it is missing.
      if (tables && !fileHasFolderColumn(connection))
        run(connection, "ALTER TABLE tbFile ADD COLUMN FFolderID INTEGER");
      run(connection, std::string(schemaSql()));
      run(connection, "PRAGMA user_version = " + std::to_string(kSchemaVersion));
      fillFoldedKeys(connection);
    }
    run(connection, "COMMIT");
  } catch (const StoreError&) {
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void bringUpToDate(const std::filesystem::path& file, bool create) {
  try {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    Connection connection = openFile(file, flags);
    bringUpToDate(connection.get(), create);
  } catch (const StoreError& error) {
    throw StoreError(std::string(error.what()) + ": " + file.string(), error.kind());
  }
}

}  // namespace

void createSchema(const std::filesystem::path& file) {
  bringUpToDate(file, true);
}

void upgradeSchema(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return;
  bringUpToDate(file, false);
}

bool holdsTables(const std::filesystem::path& file) {
  try {
    return hasTables(openFile(file, SQLITE_OPEN_READONLY).get());
  } catch (const StoreError& error) {
    throw StoreError(std::string(error.what()) + ": " + file.string(), error.kind());
  }
}

}  // namespace store
