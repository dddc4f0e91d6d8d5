/*
 * Lends a fixed set of connections to threads, and wraps the pool as a Database. borrow takes a
 * connection from idle_ or waits on returned_; the lease's destructor hands it to giveBack, which
 * ends an open transaction and wakes a waiter. PooledDatabase sends its statements through run,
 * which holds a lease for one call, or in pinned_ from BEGIN until the transaction ends.
 */
#include "store/ConnectionPool.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace store {

namespace {

std::vector<std::unique_ptr<Database>> connections(const ConnectionPool::Connect& connect,
                                                   std::size_t size) {
  std::vector<std::unique_ptr<Database>> made;
  made.reserve(size);
  for (std::size_t i = 0; i < size; ++i) made.push_back(connect());
  return made;
}

}  // namespace

// A size of 0 becomes 1, since the other constructor reads the first connection.
ConnectionPool::ConnectionPool(const Connect& connect, std::size_t size)
    : ConnectionPool(connections(connect, std::max<std::size_t>(size, 1))) {}

// Members are initialised in the order they are declared: idle_ must stay after the two that read
// `connections`, because it empties that vector.
ConnectionPool::ConnectionPool(std::vector<std::unique_ptr<Database>> connections)
    : size_(connections.size()),
      listWriter_(connections.front()->listWriter()),
      idle_(std::move(connections)) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease::~Lease() {
  // A lease that was moved from holds no connection, so each connection is returned once.
  if (connection_) pool_->giveBack(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::borrow() {
  const base::MutexLock lock(mutex_);
  while (idle_.empty()) returned_.wait(mutex_);
  // The connection returned last is lent first, so under light load the same few are used and the
  // others may stay unopened.
  auto connection = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(connection));
}

void ConnectionPool::giveBack(std::unique_ptr<Database> connection) {
  // Done before the lock is taken, so a slow rollback does not hold up other borrowers.
  if (connection->inTransaction()) {
    try {
      connection->execute("ROLLBACK");
    } catch (const StoreError&) {
      // The engine ends a transaction it cannot roll back by itself.
    }
  }
  {
    const base::MutexLock lock(mutex_);
    idle_.push_back(std::move(connection));
  }
  returned_.notifyOne();
}

namespace {

class PooledDatabase final : public Database {
 public:
  explicit PooledDatabase(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}

  void open() override {
    run([](Database& db) {
      db.open();
      return true;
    });
  }
  bool isOpen() const override { return open_; }
  bool inTransaction() const override { return pinned_.has_value(); }
  void verifyWritable() override {
    run([](Database& db) {
      db.verifyWritable();
      return true;
    });
  }
  Rows query(std::string_view sql, const Params& params) override {
    return run([&](Database& db) { return db.query(sql, params); });
  }
  std::vector<std::int64_t> queryIntegers(std::string_view sql, const Params& params) override {
    return run([&](Database& db) { return db.queryIntegers(sql, params); });
  }
  std::int64_t execute(std::string_view sql, const Params& params) override {
    return run([&](Database& db) { return db.execute(sql, params); });
  }
  std::int64_t insertReturningKey(std::string_view sql, const Params& params) override {
    return run([&](Database& db) { return db.insertReturningKey(sql, params); });
  }
  void followExplicitKeys(std::string_view table, std::string_view column) override {
    run([&](Database& db) {
      db.followExplicitKeys(table, column);
      return true;
    });
  }
  const ListSqlWriter& listWriter() const override { return pool_->listWriter(); }

 private:
  // Runs `call` on the connection kept for an open transaction, else on a borrowed one.
  template <class Call>
  std::invoke_result_t<Call, Database&> run(Call call) {
    std::optional<ConnectionPool::Lease> lease = std::move(pinned_);
    // A moved-from optional still holds a value, here an empty lease; without the reset
    // inTransaction() would stay true after COMMIT.
    pinned_.reset();
    if (!lease) lease.emplace(pool_->borrow());
    try {
      auto result = call(**lease);
      settle(std::move(*lease));
      return result;
    } catch (...) {
      // A failed statement may leave the transaction open or have ended it, so the connection is
      // asked again.
      settle(std::move(*lease));
      throw;
    }
  }
  void settle(ConnectionPool::Lease lease) {
    open_ = lease->isOpen();
    if (lease->inTransaction()) pinned_.emplace(std::move(lease));
  }

  // Declared before pinned_, so it is destroyed after it: a pinned lease still has its pool to
  // return to.
  std::shared_ptr<ConnectionPool> pool_;
  std::optional<ConnectionPool::Lease> pinned_;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<Database> pooledDatabase(std::shared_ptr<ConnectionPool> pool) {
  if (!pool) throw std::invalid_argument("pooledDatabase: no pool");
  return std::make_unique<PooledDatabase>(std::move(pool));
}

}  // namespace store
