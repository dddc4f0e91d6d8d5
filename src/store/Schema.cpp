#include "store/Schema.h"

#include <sqlite3.h>

#include <memory>
#include <string>

#include "store/CaseFold.h"
#include "store/StoreError.h"

namespace store {
namespace {

struct CloseConnection {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};

void run(sqlite3* connection, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(connection);
    sqlite3_free(message);
    throw StoreError(text);
  }
}

}  // namespace

void createSchema(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<sqlite3, CloseConnection> connection(raw);
  try {
    if (rc != SQLITE_OK) throw StoreError(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    // The indexes on collated columns need the collation while they are built.
    registerCaseFold(connection.get());
    run(connection.get(), "PRAGMA journal_mode=WAL");
    run(connection.get(), "BEGIN IMMEDIATE");
    run(connection.get(), std::string(schemaSql()));
    run(connection.get(), "COMMIT");
  } catch (const StoreError& error) {
    throw StoreError(std::string(error.what()) + ": " + file.string());
  }
}

}  // namespace store
