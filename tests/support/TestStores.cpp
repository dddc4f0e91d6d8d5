/*
 * Finds the PostgreSQL test cluster and makes throwaway databases on it. The cluster's URI is
 * looked up anew whenever it is needed, and an empty one means there is no cluster:
 * storeUnavailable() then gives the reason SetUp() skips or fails with, while PostgresTestDatabase
 * throws. Databases are created and dropped over a separate connection to the URI as found; tests
 * get that URI with only the database name replaced.
 */
#include "TestStores.h"

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "store/Database.h"
#include "store/postgres/PostgresDatabase.h"
#include "store/postgres/PostgresSchema.h"

namespace testing_support {
namespace {

// The cluster's URI, naming its maintenance database; empty when there is none.
std::string clusterUri() {
  if (const char* named = std::getenv("NETDISK_TEST_PG_URI"); named && *named) return named;
  const char* build = std::getenv("NETDISK_BUILD_DIR");
  if (!build) return {};
  std::ifstream file(std::filesystem::path(build) / "test-postgres" / "uri");
  std::string uri;
  // A file that is missing or empty leaves `uri` empty, which callers take as no cluster.
  std::getline(file, uri);
  return uri;
}

// `uri` naming the database `name` instead.
std::string withDatabase(const std::string& uri, const std::string& name) {
  const std::size_t query = uri.find('?');
  // The query is cut off first, since a slash in it could pass for the one before the database
  // name: with `name` nd_test_7_0, "://h/postgres?a=/b" becomes "://h/nd_test_7_0?a=/b".
  const std::string head = uri.substr(0, query);
  const std::size_t authority = head.find("://") + 3;
  const std::size_t slash = head.find('/', authority);
  return head.substr(0, slash) + "/" + name + (query == std::string::npos ? "" : uri.substr(query));
}

std::unique_ptr<store::Database> maintenanceConnection() {
  const std::string uri = clusterUri();
  if (uri.empty()) throw std::runtime_error("no PostgreSQL test cluster");
  return store::openPostgres(uri);
}

}  // namespace

std::string engineName(StoreEngine engine) {
  return engine == StoreEngine::Sqlite ? "SQLite" : "PostgreSQL";
}

std::optional<std::string> storeUnavailable(StoreEngine engine) {
  if (engine == StoreEngine::Sqlite || !clusterUri().empty()) return std::nullopt;
  return "no PostgreSQL test cluster: tests/support/postgres-cluster found no server programs "
         "(install Debian's postgresql) or NETDISK_BUILD_DIR is unset; NETDISK_TEST_PG_URI may "
         "name a cluster";
}

bool inContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

void StoreTest::SetUp() {
  SKIP_UNLESS_STORE_AVAILABLE(GetParam());
}

PostgresTestDatabase::PostgresTestDatabase(bool withTables) {
  static std::atomic<int> made{0};
  // The process id keeps test programs running side by side apart, the counter the databases
  // within one.
  name_ = "nd_test_" + std::to_string(getpid()) + "_" + std::to_string(made++);
  auto maintenance = maintenanceConnection();
  // A database left by a crashed run of a process with the same id.
  maintenance->execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  maintenance->execute("CREATE DATABASE " + name_);
  uri_ = withDatabase(clusterUri(), name_);
  if (withTables) store::createPostgresSchema(uri_);
}

PostgresTestDatabase::~PostgresTestDatabase() {
  try {
    maintenanceConnection()->execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // The cluster goes at the end of the run, with every database in it.
  }
}

}  // namespace testing_support
