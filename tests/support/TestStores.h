// The two stores the store, session and HTTP tests run on: an SQLite file, and a database of
// its own on the test run's PostgreSQL cluster (tests/support/postgres-cluster, started by
// CTest; NETDISK_TEST_PG_URI names another cluster).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace testing_support {

enum class StoreEngine { Sqlite, Postgres };

inline constexpr StoreEngine kStoreEngines[] = {StoreEngine::Sqlite, StoreEngine::Postgres};

// For the names of parametrised tests: "SQLite" or "PostgreSQL".
std::string engineName(StoreEngine engine);
inline void PrintTo(StoreEngine engine, std::ostream* out) {
  *out << engineName(engine);
}
struct EngineName {
  std::string operator()(const testing::TestParamInfo<StoreEngine>& info) const {
    return engineName(info.param);
  }
};

// Why the tests cannot use `engine`, or nothing when they can.
std::optional<std::string> storeUnavailable(StoreEngine engine);
// Whether the tests run in CI, where a store that is missing fails them.
bool inContinuousIntegration();

// An empty database of its own on the test cluster, with the net disk's tables unless told
// otherwise; dropped, with any connections left to it, when it goes. Throws std::runtime_error
// when no cluster is there.
class PostgresTestDatabase {
 public:
  explicit PostgresTestDatabase(bool withTables = true);
  ~PostgresTestDatabase();
  PostgresTestDatabase(const PostgresTestDatabase&) = delete;
  PostgresTestDatabase& operator=(const PostgresTestDatabase&) = delete;

  const std::string& uri() const { return uri_; }

 private:
  std::string name_;
  std::string uri_;
};

// A test that runs on each store: skips (or in CI fails) in SetUp when its store cannot be
// reached. A fixture that makes its store in its constructor gets an SQLite file instead then
// (see TempDatabase), which the skipped test never uses.
class StoreTest : public testing::TestWithParam<StoreEngine> {
 protected:
  void SetUp() override;
};

}  // namespace testing_support

// In a test body or SetUp(): skips the test when its store cannot be reached, or fails it in CI.
#define SKIP_UNLESS_STORE_AVAILABLE(engine)                                             \
  if (auto why_unavailable = ::testing_support::storeUnavailable(engine)) {             \
    if (::testing_support::inContinuousIntegration()) GTEST_FAIL() << *why_unavailable; \
    GTEST_SKIP() << *why_unavailable;                                                   \
  }
