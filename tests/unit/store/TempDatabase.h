// An empty store with the net disk's schema, removed afterwards: a database file in a folder of
// its own, or a database of its own on the test cluster.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "TestStores.h"
#include "store/DatabaseLocation.h"
#include "store/Schema.h"

class TempDatabase {
 public:
  explicit TempDatabase(
      testing_support::StoreEngine engine = testing_support::StoreEngine::Sqlite) {
    std::string pattern = (std::filesystem::temp_directory_path() / "nd_store_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder in " + pattern);
    folder_ = pattern;
    // A test of an unreachable store skips before it uses the file that stands in for it.
    if (engine == testing_support::StoreEngine::Postgres &&
        !testing_support::storeUnavailable(engine)) {
      postgres_.emplace();
      location_ = postgres_->uri();
    } else {
      location_ = folder_ / "db.sqlite3";
      store::createSchema(location_);
    }
  }
  ~TempDatabase() { std::filesystem::remove_all(folder_); }

  // A folder for other files of the test.
  const std::filesystem::path& folder() const { return folder_; }
  // The database file, or the PostgreSQL database's URI.
  const std::filesystem::path& path() const { return location_; }

  // A new, opened connection to the store.
  std::unique_ptr<store::Database> connect() const {
    auto database = store::openStore(location_);
    database->open();
    return database;
  }

 private:
  std::filesystem::path folder_;
  std::optional<testing_support::PostgresTestDatabase> postgres_;
  std::filesystem::path location_;
};
