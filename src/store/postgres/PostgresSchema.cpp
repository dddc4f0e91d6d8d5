#include "store/postgres/PostgresSchema.h"

#include <cstdlib>
#include <vector>

#include "store/CaseFold.h"
#include "store/DatabaseLocation.h"
#include "store/KeyColumns.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/postgres/PostgresConnection.h"

namespace store {
namespace {

// Two init-db at once wait for each other rather than race on the same tables.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7406012)";

// The recorded version; 0 for a database without the version table.
int recordedVersion(PGconn* connection) {
  postgres::Result found(PQexec(connection, "SELECT to_regclass('tbschemaversion') IS NOT NULL"));
  postgres::throwUnlessOk(connection, found.get());
  if (std::string_view(PQgetvalue(found.get(), 0, 0)) != "t") return 0;
  postgres::Result version(
      PQexec(connection, "SELECT coalesce(max(FVersion), 0) FROM tbSchemaVersion"));
  postgres::throwUnlessOk(connection, version.get());
  return std::atoi(PQgetvalue(version.get(), 0, 0));
}

void refuseNewer(int version) {
  if (version <= kSchemaVersion) return;
  throw StoreError("the database has schema version " + std::to_string(version) +
                   ", newer than version " + std::to_string(kSchemaVersion) +
                   " that this program knows; serve it with a newer netdisk");
}

postgres::Result runWith(PGconn* connection, const std::string& sql,
                         const std::vector<std::string>& values) {
  std::vector<const char*> texts;
  texts.reserve(values.size());
  for (const std::string& value : values) texts.push_back(value.c_str());
  postgres::Result result(PQexecParams(connection, sql.c_str(), static_cast<int>(texts.size()),
                                       nullptr, texts.data(), nullptr, nullptr, 0));
  postgres::throwUnlessOk(connection, result.get());
  return result;
}

bool hasTables(PGconn* connection) {
  postgres::Result found(PQexec(connection,
                                "SELECT to_regclass('tbuser') IS NOT NULL "
                                "AND to_regclass('tbfile') IS NOT NULL"));
  postgres::throwUnlessOk(connection, found.get());
  return std::string_view(PQgetvalue(found.get(), 0, 0)) == "t";
}

// Sets the key of every row with `text` to `folded`; names the clash when the key of an account
// name is taken.
void writeKey(PGconn* connection, const KeyColumn& column, const std::string& text,
              const std::string& folded) {
  const std::string table(column.table), textColumn(column.text), keyColumn(column.key);
  try {
    runWith(connection,
            "UPDATE " + table + " SET " + keyColumn + " = $1 WHERE " + textColumn + " = $2",
            {folded, text});
  } catch (const StoreError& error) {
    if (error.kind() != StoreError::Kind::Duplicate) throw;
    postgres::run(connection, "ROLLBACK TO SAVEPOINT key");
    postgres::Result holders = runWith(
        connection, "SELECT " + textColumn + " FROM " + table + " WHERE " + keyColumn + " = $1",
        {folded});
    std::string names = text;
    for (int row = 0; row < PQntuples(holders.get()); ++row)
      names += std::string(", ") + PQgetvalue(holders.get(), row, 0);
    const char* what = column.table == "tbUser" ? "the account names " : "the folder names ";
    throw StoreError(
        what + names + " differ only in letter case; rename or delete all but one of them",
        StoreError::Kind::Duplicate);
  }
}

void fillFoldedKeys(PGconn* connection, EntryKeys entryKeys) {
  for (const KeyColumn& column : kKeyColumns) {
    if (entryKeys == EntryKeys::MendLater && column.table == "tbFile") continue;
    std::string sql = "SELECT DISTINCT ";
    sql.append(column.text).append(", ").append(column.key).append(" FROM ");
    sql.append(column.table).append(" WHERE ").append(column.text).append(" IS NOT NULL");
    postgres::Result rows = runWith(connection, sql, {});
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
      const std::string value = PQgetvalue(rows.get(), row, 0);
      const std::string folded = caseFoldedKey(value);
      if (!PQgetisnull(rows.get(), row, 1) && folded == PQgetvalue(rows.get(), row, 1)) continue;
      postgres::run(connection, "SAVEPOINT key");
      writeKey(connection, column, value, folded);
      postgres::run(connection, "RELEASE SAVEPOINT key");
    }
  }
}

// The entries after $1 (an FID) in the order of their keys, a range at a time, whose folded keys
// may not fit their text: the ones that are not all ASCII (a character per byte) with their key
// lower() of it, which for ASCII text is what the program's fold gives. FID, then each text of
// tbFile's key columns beside its key.
constexpr const char* kEntryKeysToFold =
    "SELECT FID, FTitleName, FTitleKey, FType, FTypeKey, FOwner, FOwnerKey FROM tbFile "
    "WHERE FID > $1 AND NOT (coalesce(octet_length(FTitleName) = length(FTitleName) "
    "AND FTitleKey = lower(FTitleName) AND octet_length(FType) = length(FType) "
    "AND FTypeKey = lower(FType) AND octet_length(FOwner) = length(FOwner) "
    "AND FOwnerKey = lower(FOwner), false)) ORDER BY FID LIMIT 20000";

// Writes the keys of the entry on `row` of kEntryKeysToFold's result that do not fit their
// text, each only while the text is still the one read. Returns 1 when it wrote one, else 0.
int mendEntryRow(PGconn* connection, const PGresult* rows, int row) {
  bool wrote = false;
  const std::string key = PQgetvalue(rows, row, 0);
  for (int column = 0; column < 3; ++column) {
    const int text = 1 + 2 * column;
    if (PQgetisnull(rows, row, text)) continue;
    const std::string value = PQgetvalue(rows, row, text);
    const std::string folded = caseFoldedKey(value);
    if (!PQgetisnull(rows, row, text + 1) && folded == PQgetvalue(rows, row, text + 1)) continue;
    std::string sql = "UPDATE tbFile SET ";
    sql.append(PQfname(rows, text + 1)).append(" = $1 WHERE FID = $2 AND ");
    sql.append(PQfname(rows, text)).append(" = $3");
    runWith(connection, sql, {folded, key, value});
    wrote = true;
  }
  return wrote ? 1 : 0;
}

// Creates what the database lacks of the schema; each table and index that is there already
// draws a notice, which libpq would print on the command's standard error.
void applySchema(PGconn* connection) {
  postgres::run(connection, "SET LOCAL client_min_messages = warning");
  postgres::run(connection, std::string(postgresSchemaSql()));
}

// Drops the lists' indexes of a database made before they ended in FID, for applySchema to make
// anew; tells whether there were such.
bool dropShortListIndexes(PGconn* connection) {
  postgres::Result shortOnes(PQexec(connection,
                                    "SELECT count(*) FROM pg_index WHERE indnatts < 4 AND "
                                    "indexrelid IN (to_regclass('ixfileshared'), "
                                    "to_regclass('ixfileowned'))"));
  postgres::throwUnlessOk(connection, shortOnes.get());
  if (std::string_view(PQgetvalue(shortOnes.get(), 0, 0)) == "0") return false;
  postgres::run(connection, "DROP INDEX IF EXISTS ixFileShared; DROP INDEX IF EXISTS ixFileOwned");
  return true;
}

// Runs `step` in one transaction that two processes never run at once.
template <class Step>
void inTransaction(PGconn* connection, Step step) {
  postgres::run(connection, "BEGIN");
  try {
    postgres::run(connection, kSchemaLock);
    step();
    postgres::run(connection, "COMMIT");
  } catch (const StoreError&) {
    postgres::Result rollback(PQexec(connection, "ROLLBACK"));
    throw;
  }
}

void recordVersion(PGconn* connection) {
  postgres::run(connection,
                "DELETE FROM tbSchemaVersion; INSERT INTO tbSchemaVersion (FVersion) VALUES (" +
                    std::to_string(kSchemaVersion) + ")");
}

void upgrade(PGconn* connection, EntryKeys entryKeys) {
  inTransaction(connection, [&] {
    const int version = recordedVersion(connection);
    refuseNewer(version);
    if (!hasTables(connection)) return;
    if (dropShortListIndexes(connection) || version < kSchemaVersion) applySchema(connection);
    if (version < kSchemaVersion) recordVersion(connection);
    fillFoldedKeys(connection, entryKeys);
  });
}

void create(PGconn* connection) {
  inTransaction(connection, [&] {
    refuseNewer(recordedVersion(connection));
    dropShortListIndexes(connection);
    applySchema(connection);
    recordVersion(connection);
    fillFoldedKeys(connection, EntryKeys::MendNow);
  });
}

// Runs `step` on a new connection to `uri`; its errors name the database.
template <class Step>
void onDatabase(const std::string& uri, Step step) {
  try {
    postgres::Connection connection = postgres::connect(uri);
    step(connection.get());
  } catch (const StoreError& error) {
    const std::string where = maskedLocation(uri);
    const std::string message = error.what();
    if (message.ends_with(where)) throw;
    throw StoreError(message + ": " + where, error.kind());
  }
}

}  // namespace

void createPostgresSchema(const std::string& uri) {
  onDatabase(uri, create);
}

void upgradePostgresSchema(const std::string& uri, EntryKeys entryKeys) {
  onDatabase(uri, [entryKeys](PGconn* connection) { upgrade(connection, entryKeys); });
}

std::int64_t mendPostgresEntryKeys(const std::string& uri, std::stop_token stop) {
  std::int64_t mended = 0;
  onDatabase(uri, [&](PGconn* connection) {
    for (std::string from = "0"; !stop.stop_requested();) {
      postgres::Result rows = runWith(connection, kEntryKeysToFold, {from});
      const int count = PQntuples(rows.get());
      if (count == 0) break;
      for (int row = 0; row < count; ++row) mended += mendEntryRow(connection, rows.get(), row);
      from = PQgetvalue(rows.get(), count - 1, 0);
    }
  });
  return mended;
}

bool postgresHoldsTables(const std::string& uri) {
  bool holds = false;
  onDatabase(uri, [&](PGconn* connection) { holds = hasTables(connection); });
  return holds;
}

}  // namespace store
