/*
 * Creates the tables of a PostgreSQL database, or only checks that its recorded version is not too
 * new. Both ways go through onDatabase, which opens a connection for the one step and adds the
 * masked location to its errors. Creation is a single transaction: lock, version check, schema
 * statements, version row, commit.
 */
#include "store/PostgresSchema.h"

#include <cstdlib>

#include "store/DatabaseLocation.h"
#include "store/PostgresConnection.h"
#include "store/Schema.h"
#include "store/StoreError.h"

namespace store {
namespace {

// Two init-db at once wait for each other rather than race on the same tables.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7406012)";

// The recorded version; 0 for a database without the version table.
int recordedVersion(PGconn* connection) {
  // to_regclass gives null for a missing table, where selecting from it would fail and abort
  // create's transaction. PostgreSQL folds unquoted names to lower case, so this is the
  // tbSchemaVersion read below.
  postgres::Result found(PQexec(connection, "SELECT to_regclass('tbschemaversion') IS NOT NULL"));
  postgres::throwUnlessOk(connection, found.get());
  if (std::string_view(PQgetvalue(found.get(), 0, 0)) != "t") return 0;
  // max over an empty table is null, which coalesce turns into 0.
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

void create(PGconn* connection) {
  postgres::run(connection, "BEGIN");
  try {
    // Taken before the version is read, so that no other creation changes it in between; the lock
    // ends with the transaction.
    postgres::run(connection, kSchemaLock);
    refuseNewer(recordedVersion(connection));
    postgres::run(connection, std::string(postgresSchemaSql()));
    postgres::run(connection,
                  "DELETE FROM tbSchemaVersion; INSERT INTO tbSchemaVersion (FVersion) VALUES (" +
                      std::to_string(kSchemaVersion) + ")");
    postgres::run(connection, "COMMIT");
  } catch (const StoreError&) {
    // The rollback's own result goes unchecked, so that the first error is the one reported.
    postgres::Result rollback(PQexec(connection, "ROLLBACK"));
    throw;
  }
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
    // Errors from connect already end with the location and pass unchanged, rather than name it
    // twice.
    if (message.ends_with(where)) throw;
    throw StoreError(message + ": " + where, error.kind());
  }
}

}  // namespace

void createPostgresSchema(const std::string& uri) {
  onDatabase(uri, create);
}

void checkPostgresSchema(const std::string& uri) {
  onDatabase(uri, [](PGconn* connection) { refuseNewer(recordedVersion(connection)); });
}

}  // namespace store
