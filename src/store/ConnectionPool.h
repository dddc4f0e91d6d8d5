// A few connections to one database, shared by every thread of the process: a caller borrows
// one for as long as it needs it and gives it back, so the number of open connections (and of
// the descriptors and memory they hold) stays that of the pool however many users there are.
#pragma once

#include "base/Mutex.h"
#include "store/Database.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace store {

class ConnectionPool {
 public:
  // Makes an unopened connection; called `size` times by the constructor.
  using Connect = std::function<std::unique_ptr<Database>()>;

  // Keeps `size` connections (at least one). Each opens on its first statement and then stays
  // open, with the statements it prepared, until the pool goes.
  ConnectionPool(const Connect& connect, std::size_t size);
  // Every lease must have been given back.
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // One connection, lent to one thread at a time; given back when the lease goes. A lease
  // given back inside a transaction has it rolled back first.
  class Lease {
   public:
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Database& operator*() const { return *connection_; }
    Database* operator->() const { return connection_.get(); }

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool& pool, std::unique_ptr<Database> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    ConnectionPool* pool_;
    std::unique_ptr<Database> connection_;
  };

  // Waits until a connection is free and lends it.
  Lease borrow() EXCLUDES(mutex_);
  std::size_t size() const { return size_; }
  // The list writer of the pool's connections (Database::listWriter).
  const ListSqlWriter& listWriter() const { return listWriter_; }

 private:
  explicit ConnectionPool(std::vector<std::unique_ptr<Database>> connections);
  void giveBack(std::unique_ptr<Database> connection) EXCLUDES(mutex_);

  const std::size_t size_;
  const ListSqlWriter& listWriter_;
  base::Mutex mutex_;
  base::CondVar returned_;
  std::vector<std::unique_ptr<Database>> idle_ GUARDED_BY(mutex_);
};

// A handle on the pool that behaves as the Database contract says, with these differences:
// each call borrows a connection for its own length only, so an idle handle holds none, and
// calls of one handle may run on different connections. From a statement that leaves a
// transaction open (BEGIN) until the one that ends it, the handle keeps its connection, so a
// transaction works as on a connection of one's own; destroying the handle inside one rolls it
// back. open() opens the connection it borrows, which stays open in the pool; isOpen() tells
// whether the handle's last call found its connection open. Calls wait while every connection
// is lent.
std::unique_ptr<Database> pooledDatabase(std::shared_ptr<ConnectionPool> pool);

}  // namespace store
