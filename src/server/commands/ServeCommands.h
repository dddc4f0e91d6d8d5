// The commands that set up and run the web server: `init-db`, the installation step, and `serve`.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>

namespace server {

// `init-db [--root DIR] [--db FILE]`: makes the root with files/, cache/ and temp/ and creates
// the database's empty tables (default: db.sqlite3 in the root), each for the owner of the
// folder it lies in, and says where the tables are on standard output. Ends with exit code 1,
// the reason on standard error, when it cannot. `defaultRoot` is the root `serve` takes by
// default.
void addInitDbCommand(CLI::App& cli, const std::filesystem::path& defaultRoot);

// `serve` with the options of README's table: upgrades the database's tables, then serves the
// net disk with the published folders found from `programFolder` (server::requireAssets) until
// SIGINT or SIGTERM, and drains. Prints one line on standard output once it listens. Ends with
// exit code 2 when it cannot listen (the log says why), 1 with the reason on standard error when
// it cannot start for another reason, else 0 once it has stopped.
void addServeCommand(CLI::App& cli, const std::filesystem::path& programFolder,
                     const std::filesystem::path& defaultRoot);

}  // namespace server
