#include "store/postgres/PostgresConnection.h"

#include <mutex>
#include <string_view>

#include "base/Log.h"
#include "store/DatabaseLocation.h"
#include "store/StoreError.h"

namespace store::postgres {
namespace {

constexpr std::string_view kUniqueViolation = "23505";
constexpr std::string_view kCheckViolation = "23514";
// Seconds to wait for the server unless the URI says otherwise: without a limit an unreachable
// server holds a pool connection, and so /healthz, until TCP gives up.
constexpr const char* kDefaultConnectTimeout = "10";

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

// libpq's messages end in a line break.
std::string trimmed(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Whether the server is thought reachable, and how often it was reached again; for the process.
std::mutex gReachMutex;
bool gReachable = true;
std::uint64_t gReached = 0;

// With gReachMutex held.
void tellUnreachable(const std::string& message) {
  if (!gReachable) return;
  gReachable = false;
  base::log(base::LogLevel::warn, "database_unreachable", {{"message", message}});
}

void becameUnreachable(const std::string& message) {
  const std::lock_guard holding(gReachMutex);
  tellUnreachable(message);
}

void becameReachable(const std::string& uri) {
  const std::lock_guard holding(gReachMutex);
  if (gReachable) return;
  gReachable = true;
  ++gReached;
  base::log(base::LogLevel::warn, "database_reachable", {{"database", maskedLocation(uri)}});
}

Connection tryConnect(const std::string& uri) {
  // The URI is expanded in the place of dbname; its own connect_timeout, coming later, wins.
  const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* const values[] = {kDefaultConnectTimeout, uri.c_str(), nullptr};
  Connection connection(PQconnectdbParams(keywords, values, /*expand_dbname=*/1));
  if (!connection) throw StoreError("out of memory connecting to " + maskedLocation(uri));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw StoreError(trimmed(PQerrorMessage(connection.get())) + ": " + maskedLocation(uri));
  }
  if (PQsetClientEncoding(connection.get(), "UTF8") != 0) {
    throw StoreError(trimmed(PQerrorMessage(connection.get())) + ": " + maskedLocation(uri));
  }
  return connection;
}

}  // namespace

Connection connect(const std::string& uri) {
  try {
    Connection connection = tryConnect(uri);
    becameReachable(uri);
    return connection;
  } catch (const StoreError& error) {
    becameUnreachable(error.what());
    throw;
  }
}

std::uint64_t reachedCount() {
  const std::lock_guard holding(gReachMutex);
  return gReached;
}

void connectionLost(std::uint64_t madeAt, const std::string& message) {
  const std::lock_guard holding(gReachMutex);
  if (madeAt == gReached) tellUnreachable(message);
}

void throwUnlessOk(PGconn* connection, const PGresult* result) {
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  if (!result) throw StoreError(trimmed(PQerrorMessage(connection)));
  const std::string state = field(result, PG_DIAG_SQLSTATE);
  const std::string constraint = field(result, PG_DIAG_CONSTRAINT_NAME);
  if (state == kUniqueViolation) {
    throw StoreError("UNIQUE constraint failed: " + constraint, StoreError::Kind::Duplicate);
  }
  if (state == kCheckViolation) {
    throw StoreError("CHECK constraint failed: " + constraint, StoreError::Kind::Check, constraint);
  }
  const std::string message = field(result, PG_DIAG_MESSAGE_PRIMARY);
  throw StoreError(message.empty() ? trimmed(PQresultErrorMessage(result)) : message);
}

void run(PGconn* connection, const std::string& sql) {
  Result result(PQexec(connection, sql.c_str()));
  throwUnlessOk(connection, result.get());
}

}  // namespace store::postgres
