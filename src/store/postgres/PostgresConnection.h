// What the PostgreSQL connection and the PostgreSQL schema share: libpq's handles, owned, and
// its errors as StoreError.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>

namespace store::postgres {

struct CloseConnection {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, CloseConnection>;

struct ClearResult {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// Connects to the server that the libpq connection URI `uri` names, in UTF-8, giving up after
// 10 seconds unless the URI names a connect_timeout. Throws StoreError with libpq's message and
// the URI without its password when that fails.
//
// The process logs once when it loses the server and once when it reaches it again, not at each
// retry: `database_unreachable` (at warn, with `message`) when a connection cannot be made or
// is lost (connectionLost) while the server was reachable, `database_reachable` (at warn) when
// one is made while it was not.
Connection connect(const std::string& uri);
// The count of times the server was reached again, as connect left it: what a connection made
// then belongs to, so that the loss of one made before the server came back, in an outage
// told of already, is not told of again.
std::uint64_t reachedCount();
// Tells that a connection made at `madeAt` (reachedCount() then) was lost, with libpq's reason.
void connectionLost(std::uint64_t madeAt, const std::string& message);

// Throws StoreError for a result that is not a success (or for a missing one): a unique
// violation (SQLSTATE 23505) as Kind::Duplicate, a check violation (23514) as Kind::Check with
// its constraint's name, and both worded as SQLite words them, naming the constraint, so that
// both engines' refusals read alike.
void throwUnlessOk(PGconn* connection, const PGresult* result);

// Runs statements that take no parameters (one or several, separated by `;`). Throws as
// throwUnlessOk does.
void run(PGconn* connection, const std::string& sql);

}  // namespace store::postgres
