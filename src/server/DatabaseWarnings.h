// What `serve` tells the operator at start about a database it will serve but that visitors
// cannot use yet: it keeps serving, and each visitor's statement then shows the store's error.
#pragma once

#include <filesystem>

namespace server {

// Logs a warning for each of: the file is missing; it holds no tables of the net disk; it
// cannot be written; its folder cannot take the journal files SQLite keeps beside it. Returns
// whether the file and its folder can be written, so that upgrading it may be tried.
bool warnAboutDatabase(const std::filesystem::path& database);

}  // namespace server
