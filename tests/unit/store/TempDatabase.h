// A database file with the net disk's schema in a folder of its own, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "store/Schema.h"
#include "store/SqliteDatabase.h"

class TempDatabase {
 public:
  TempDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nd_store_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder in " + pattern);
    folder_ = pattern;
    path_ = folder_ / "db.sqlite3";
    store::createSchema(path_);
  }
  ~TempDatabase() { std::filesystem::remove_all(folder_); }

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& path() const { return path_; }

  // A new, opened connection to the file.
  std::unique_ptr<store::Database> connect() const {
    auto database = store::openSqlite(path_);
    database->open();
    return database;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};
