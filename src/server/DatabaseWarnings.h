// What `serve` tells the operator at start about a database it will serve but that visitors
// cannot use yet: it keeps serving, and each visitor's statement then shows the store's error.
#pragma once

#include <filesystem>

namespace server {

// Logs a warning for each of: the file is missing; it holds no tables of the net disk or is no
// SQLite database at all; it cannot be written; its folder cannot take the journal files SQLite
// keeps beside it. Returns whether upgrading it may be tried: the file reads as an SQLite
// database, and it and its folder can be written.
bool warnAboutDatabase(const std::filesystem::path& database);

}  // namespace server
