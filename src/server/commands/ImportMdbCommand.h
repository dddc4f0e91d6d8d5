// The program's `import-mdb` command: moves an older installation over (server/MdbImport.h).
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>

namespace server {

// `import-mdb --mdb FILE --files DIR [--dry-run] [--merge] [--root DIR] [--db FILE|URI]`: imports
// the older installation's database and files folder into the net disk's, an SQLite file or a
// PostgreSQL database (its tables are made when missing), printing the report on standard
// output. Ends with exit code 1, nothing written, when it cannot: an SQLite file that it made is
// removed again, a PostgreSQL database keeps the tables it was given. `defaultRoot` is the root
// `serve` takes by default.
void addImportMdbCommand(CLI::App& cli, const std::filesystem::path& defaultRoot);

}  // namespace server
