// One write transaction on a connection: begun on construction, rolled back on destruction
// unless committed. `BEGIN IMMEDIATE` takes SQLite's write lock at once, so two writers never
// both read and then fail on upgrading; PostgreSQL runs it as a plain BEGIN.
#pragma once

#include "store/Database.h"

namespace store {

class Transaction {
 public:
  explicit Transaction(Database& database) : database_(database) {
    database_.execute("BEGIN IMMEDIATE");
  }
  ~Transaction() {
    if (!database_.inTransaction()) return;
    try {
      database_.execute("ROLLBACK");
    } catch (const StoreError&) {
      // The engine ends a transaction it cannot roll back by itself.
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws StoreError when the commit fails; the transaction is then rolled back.
  void commit() { database_.execute("COMMIT"); }

 private:
  Database& database_;
};

}  // namespace store
