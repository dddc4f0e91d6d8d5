// The shared connections: lent one caller at a time, never more of them than the pool's size,
// and a pooled handle that behaves as a connection of one's own, transactions included.
#include "store/ConnectionPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "TempDatabase.h"
#include "store/DatabaseLocation.h"
#include "store/Statements.h"
#include "store/sqlite/SqliteDatabase.h"

namespace store {
namespace {

using namespace std::chrono_literals;

// The opener holds its own copy of the path, so it does not depend on the TempDatabase object when
// the pool calls it later.
std::shared_ptr<ConnectionPool> poolOn(const TempDatabase& temp, std::size_t size) {
  return std::make_shared<ConnectionPool>([path = temp.path()] { return openStore(path); }, size);
}

// Each TEST_P runs once per store engine; GetParam() names the engine that the temporary database
// is made with.
class ConnectionPoolTest : public testing_support::StoreTest {};

std::int64_t userCount(Database& database) {
  return database.query("SELECT count(*) FROM tbUser").rows.at(0).at(0).asInt();
}

TEST_P(ConnectionPoolTest, LendsEachConnectionToOneCallerAndWaitsWhenAllAreLent) {
  TempDatabase temp(GetParam());
  auto pool = poolOn(temp, 2);
  // Kept in optionals so that one lease can be given back at a chosen moment with reset().
  std::optional<ConnectionPool::Lease> first(pool->borrow());
  std::optional<ConnectionPool::Lease> second(pool->borrow());
  EXPECT_NE(&**first, &**second);
  Database* firstConnection = &**first;

  // The lease is a temporary that ends with the return expression, so only the address comes out.
  // It is compared, never dereferenced.
  auto third = std::async(std::launch::async, [&] { return &*pool->borrow(); });
  EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout)
      << "a third lease while two are out";
  first.reset();
  // The second lease is still out, so the waiting caller can get no other connection than the
  // first.
  EXPECT_EQ(third.get(), firstConnection) << "the connection given back is the one lent next";
}

TEST_P(ConnectionPoolTest, HandlesOnManyThreadsShareTheFewConnections) {
  TempDatabase temp(GetParam());
  // Atomic because the pool may call the opener from several of the threads.
  std::atomic<int> made = 0;
  auto pool = std::make_shared<ConnectionPool>(
      [&, path = temp.path()] {
        ++made;
        return openStore(path);
      },
      3);
  // Four times as many threads as connections, so they have to take turns; together they add 480
  // accounts.
  constexpr int kThreads = 12, kEach = 40;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto handle = pooledDatabase(pool);
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "u" + std::to_string(t) + "-" + std::to_string(i);
        handle->execute(sql::kAddAccount, {name, "x"});
        // Each thread reads its own writes back, whichever connection ran them.
        ASSERT_EQ(handle->query("SELECT FUser FROM tbUser WHERE FUser = ?", {name}).rows.size(),
                  1U);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made, 3) << "no connection beyond the pool's";
  EXPECT_EQ(userCount(*pooledDatabase(pool)), kThreads * kEach);
}

TEST_P(ConnectionPoolTest, ATransactionKeepsItsConnectionUntilItEnds) {
  TempDatabase temp(GetParam());
  auto pool = poolOn(temp, 2);
  auto writer = pooledDatabase(pool);
  auto reader = pooledDatabase(pool);
  // From here the writer has to stay on one connection. If each statement borrowed afresh, the
  // insert and the count after it could run on different ones.
  writer->execute("BEGIN IMMEDIATE");
  EXPECT_TRUE(writer->inTransaction());
  writer->execute(sql::kAddAccount, {"ann", "x"});
  EXPECT_EQ(userCount(*writer), 1) << "the transaction sees its own insert";
  EXPECT_EQ(userCount(*reader), 0) << "nobody else sees it before the commit";
  writer->execute("COMMIT");
  EXPECT_FALSE(writer->inTransaction());
  EXPECT_EQ(userCount(*reader), 1);
}

TEST_P(ConnectionPoolTest, AHandleDroppedInsideATransactionRollsItBack) {
  TempDatabase temp(GetParam());
  // With a pool of one, the next handle must get the very connection that the dropped handle used,
  // so a transaction left open would show.
  auto pool = poolOn(temp, 1);
  {
    auto handle = pooledDatabase(pool);
    handle->execute("BEGIN");
    handle->execute(sql::kAddAccount, {"ann", "x"});
  }
  auto next = pooledDatabase(pool);
  EXPECT_FALSE(next->inTransaction());
  EXPECT_EQ(userCount(*next), 0);
  next->execute(sql::kAddAccount, {"bob", "x"});
  // This second handle can borrow only because `next` gave the sole connection back after its
  // insert; the row is visible only if that insert was committed.
  EXPECT_EQ(userCount(*pooledDatabase(pool)), 1) << "the connection commits by itself again";
}

TEST(SqliteConnectionPoolTest, AFailedOpenIsTriedAgainByTheNextStatement) {
  TempDatabase temp;
  const auto missing = temp.folder() / "later.sqlite3";
  // Opening a path with no file fails instead of creating one, which gives the pool an opener that
  // works only after createSchema.
  auto pool = std::make_shared<ConnectionPool>([&] { return openSqlite(missing); }, 2);
  auto handle = pooledDatabase(pool);
  EXPECT_THROW(handle->open(), StoreError);
  EXPECT_FALSE(handle->isOpen());
  EXPECT_THROW(handle->query("SELECT 1"), StoreError);
  createSchema(missing);
  // The same handle recovers: the failures before left neither the handle nor the pool's places
  // used up.
  EXPECT_EQ(userCount(*handle), 0);
  EXPECT_TRUE(handle->isOpen());
}

INSTANTIATE_TEST_SUITE_P(BothStores, ConnectionPoolTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace store
