// A connection to the database, behind an interface so that another engine can follow without
// touching its callers.
//
// Statements use `?` or `?N` placeholders, numbered as SQLite numbers them, and take every value
// as a bound parameter; `casefold(?N)` is the folded key of a parameter (store/CaseFold.h).
// Every statement opens the connection first when it is not open, so a failed open is retried
// by the next statement, which then fails with the engine's error. Each statement outside an
// explicit transaction is committed by itself. One connection is used by one thread at a time. A
// handle on a pool of connections (store/ConnectionPool.h) keeps this contract; what differs for it
// is said there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/StoreError.h"
#include "store/Value.h"

namespace store {

using Params = std::vector<Value>;
class ListSqlWriter;

// The result of a query: the statement's column names and all its rows, each with one value per
// column.
struct Rows {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
};

class Database {
 public:
  virtual ~Database() = default;

  // Opens the connection; does nothing when it is open. Throws StoreError with the engine's
  // message when the database cannot be opened; the connection then stays closed.
  virtual void open() = 0;
  virtual bool isOpen() const = 0;
  // Whether a transaction that a statement began (BEGIN) has not ended yet.
  virtual bool inTransaction() const = 0;

  // Throws StoreError saying why when a write through this connection would fail though reads
  // may succeed: SQLite opened the file for reading only (this process may not write it), or
  // the file it opened has been removed or replaced since; PostgreSQL's session is read-only or
  // its server is a standby. Opens the connection first as a statement does, takes no lock and
  // writes nothing, so it is cheap enough to call often.
  virtual void verifyWritable() = 0;

  // Runs a statement that returns rows and returns all of them. Throws StoreError on any error,
  // including a parameter count that differs from the statement's placeholders.
  virtual Rows query(std::string_view sql, const Params& params = {}) = 0;

  // Runs a statement that returns rows and returns the first column of each as an integer, for
  // long lists of keys that need no Value per row. Throws StoreError as query() does.
  virtual std::vector<std::int64_t> queryIntegers(std::string_view sql,
                                                  const Params& params = {}) = 0;

  // Runs a statement to its end and returns the number of rows it inserted, updated or deleted
  // (0 for other statements). Throws StoreError on any error.
  virtual std::int64_t execute(std::string_view sql, const Params& params = {}) = 0;

  // Runs an INSERT ... RETURNING <key> and returns the key of the inserted row. Throws StoreError
  // on any error or when the statement returns no row.
  virtual std::int64_t insertReturningKey(std::string_view sql, const Params& params = {}) = 0;

  // After inserts that gave `table`'s generated key column `column` values of their own: makes
  // the keys the store assigns from then on follow every key the table holds. Runs in the open
  // transaction if there is one; its rollback may leave the keys moved on, which only skips some.
  // `table` and `column` are plain names as the schema spells them. Throws StoreError on any
  // error.
  virtual void followExplicitKeys(std::string_view table, std::string_view column) = 0;

  // How this store writes what differs between the engines in a list's statements
  // (store/ListStatements.h); the same object for every connection to one engine, living as long
  // as the process. Runs no statement.
  virtual const ListSqlWriter& listWriter() const = 0;
};

}  // namespace store
