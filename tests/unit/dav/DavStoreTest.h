// A test of the WebDAV door's parts over the store, run on each store: an empty database with
// the net disk's schema (an SQLite file in a folder of its own, or a database of its own on the
// test cluster), removed afterwards, with one connection open and more on request.
#pragma once

#include "TestStores.h"
#include "store/Database.h"
#include "store/DatabaseLocation.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace dav {

class DavStoreTest : public testing_support::StoreTest {
 protected:
  DavStoreTest() : location_(makeStore()) {}
  ~DavStoreTest() override { std::filesystem::remove_all(folder_); }

  void SetUp() override {
    StoreTest::SetUp();
    database_ = connect();
  }

  // A new, opened connection to the store.
  std::unique_ptr<store::Database> connect() const {
    auto database = store::openStore(location_);
    database->open();
    return database;
  }

  std::int64_t addEntry(const char* owner, const char* category, const char* title,
                        std::int64_t folderId = 0, bool shared = false) {
    return database_->insertReturningKey(
        "INSERT INTO tbFile (FTitleName, FType, FOwner, FIsShare, FFolderID, FTitleKey, FTypeKey, "
        "FOwnerKey) VALUES (?1, ?2, ?3, ?5, nullif(?4, 0), casefold(?1), casefold(?2), "
        "casefold(?3)) RETURNING FID",
        {title, category, owner, folderId, shared ? 1 : 0});
  }
  std::int64_t addFolder(const char* owner, const char* category, std::int64_t parent,
                         const char* name) {
    return database_->insertReturningKey(
        "INSERT INTO tbFolder (FOwner, FType, FParentID, FName, FDate, FOwnerKey, FTypeKey, "
        "FNameKey) VALUES (?1, ?2, nullif(?3, 0), ?4, '2027-01-02 08:00:00', casefold(?1), "
        "casefold(?2), casefold(?4)) RETURNING FFolderID",
        {owner, category, parent, name});
  }

  std::unique_ptr<store::Database> database_;

 private:
  // A PostgreSQL store that cannot be reached gets a file, for a test skipped before it runs.
  std::filesystem::path makeStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nd_dav_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    folder_ = pattern;
    if (GetParam() == testing_support::StoreEngine::Postgres &&
        !testing_support::storeUnavailable(GetParam())) {
      return postgres_.emplace().uri();
    }
    store::createSchema(folder_ / "db.sqlite3");
    return folder_ / "db.sqlite3";
  }

  std::filesystem::path folder_;
  std::optional<testing_support::PostgresTestDatabase> postgres_;
  std::filesystem::path location_;
};

}  // namespace dav
