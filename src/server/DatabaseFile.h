// Where the program finds its database.
#pragma once

#include <filesystem>

namespace server {

// The file the operator named, else db.sqlite3 in the root folder, beside files/: one data
// folder holds all that the net disk keeps.
inline std::filesystem::path databaseFile(const std::filesystem::path& root,
                                          const std::filesystem::path& named) {
  return named.empty() ? root / "db.sqlite3" : named;
}

}  // namespace server
