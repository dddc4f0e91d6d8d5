// The operator's commands beside `serve`: a backup of the database while the server runs, and a
// check of the database and the files folder.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>

namespace server {

// `backup --to FILE [--force] [--root DIR] [--db FILE]`: writes a consistent copy of the
// database (default: db.sqlite3 in the root) to FILE, which must not exist unless --force is
// given. Ends with exit code 1 when it cannot. `defaultRoot` is the root `serve` takes by default.
void addBackupCommand(CLI::App& cli, const std::filesystem::path& defaultRoot);

// `check [--clean-caches] [--root DIR] [--db FILE]`: lists each problem of the store and of
// cache/ (see checkCaches) on a line of its own on standard output and ends with exit code 1
// when there is any; changes nothing unless --clean-caches is given, which removes the caches
// of processes that are not running and says so on a line each, before the problems.
// `defaultRoot` is the root that `serve` takes by default.
void addCheckCommand(CLI::App& cli, const std::filesystem::path& defaultRoot);

}  // namespace server
