/*
 * Opens libpq connections and turns libpq's failures into StoreError. A connection is handed out
 * only once it is up and set to UTF-8, and each statement's result goes through throwUnlessOk,
 * which picks the message and the error kind from the SQLSTATE.
 */
#include "store/PostgresConnection.h"

#include <string_view>

#include "store/DatabaseLocation.h"
#include "store/StoreError.h"

namespace store::postgres {
namespace {

constexpr std::string_view kUniqueViolation = "23505";
constexpr std::string_view kCheckViolation = "23514";

std::string field(const PGresult* result, int code) {
  // libpq returns null for a field the error does not carry, and a std::string cannot be built
  // from null.
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

// libpq's messages end in a line break.
std::string trimmed(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

}  // namespace

Connection connect(const std::string& uri) {
  Connection connection(PQconnectdb(uri.c_str()));
  // Null means that not even the connection object could be allocated; other failures leave an
  // object that holds the message.
  if (!connection) throw StoreError("out of memory connecting to " + maskedLocation(uri));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw StoreError(trimmed(PQerrorMessage(connection.get())) + ": " + maskedLocation(uri));
  }
  if (PQsetClientEncoding(connection.get(), "UTF8") != 0) {
    throw StoreError(trimmed(PQerrorMessage(connection.get())) + ": " + maskedLocation(uri));
  }
  return connection;
}

void throwUnlessOk(PGconn* connection, const PGresult* result) {
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  // Without a result, the connection is the only place left to read the error from.
  if (!result) throw StoreError(trimmed(PQerrorMessage(connection)));
  const std::string state = field(result, PG_DIAG_SQLSTATE);
  const std::string constraint = field(result, PG_DIAG_CONSTRAINT_NAME);
  if (state == kUniqueViolation) {
    // The Duplicate kind lets callers tell a clash of keys from other errors without reading the
    // message.
    throw StoreError("UNIQUE constraint failed: " + constraint, StoreError::Kind::Duplicate);
  }
  if (state == kCheckViolation) throw StoreError("CHECK constraint failed: " + constraint);
  const std::string message = field(result, PG_DIAG_MESSAGE_PRIMARY);
  throw StoreError(message.empty() ? trimmed(PQresultErrorMessage(result)) : message);
}

void run(PGconn* connection, const std::string& sql) {
  Result result(PQexec(connection, sql.c_str()));
  throwUnlessOk(connection, result.get());
}

}  // namespace store::postgres
