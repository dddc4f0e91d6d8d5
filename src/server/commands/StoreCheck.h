// What `netdisk check` looks for: a database that fails its integrity check, entries whose
// stored file is missing, and files in the files folder that no entry names. Reads only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct StoreCheckResult {
  // One line per problem, paths relative to the root ("files/pic/…"); control characters and
  // backslashes of stored values and file names are written as \xNN.
  std::vector<std::string> problems;
  std::size_t entriesWithFile = 0;  // entries that own a stored file
  std::size_t filesFound = 0;       // regular files in the category folders
};

// Checks `database` and the files folder below `root`. Works while a server uses both: a file
// stored or removed with its entry while the check runs is not taken for a problem.
StoreCheckResult checkStore(const std::filesystem::path& database,
                            const std::filesystem::path& root);

// A value as a problem line shows it: control characters and backslashes as \xNN.
std::string printable(std::string_view text);

}  // namespace server
