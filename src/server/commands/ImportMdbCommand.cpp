/*
 * Offers `import-mdb` on the command line and runs the import. The options gather in a shared
 * ImportSettings; runImport then finds the target database, opens it in a way that depends on
 * --dry-run, hands it to importMdb and prints the report. A real run makes the schema before it
 * opens the store, while a dry run may go on with no database at all. An error ends in a single
 * handler, which undoes a file made by this run and sets the exit code.
 */
#include "server/commands/ImportMdbCommand.h"

#include "base/Log.h"
#include "server/DatabaseFile.h"
#include "server/commands/CommandLine.h"
#include "server/import/MdbImport.h"
#include "store/DatabaseLocation.h"
#include "store/Statements.h"
#include "store/postgres/PostgresSchema.h"
#include "store/sqlite/SqliteDatabase.h"

#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace server {

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;

struct ImportSettings {
  MdbImportSource source;
  MdbImportOptions options;
  fs::path root;
  fs::path database;  // empty: db.sqlite3 in the root
};

// What a dry run reads, changing nothing, not even the schema: nothing when there is no store
// yet. A PostgreSQL session is made read-only, so that the server refuses any write too.
std::unique_ptr<store::Database> openForDryRun(const fs::path& location) {
  // Existence is tested first and a null pointer stands for "no store yet"; runImport passes it on
  // to importMdb as it is.
  if (!store::isPostgresUri(location.native())) {
    return fs::exists(location) ? store::openSqliteReadOnly(location) : nullptr;
  }
  if (!store::postgresHoldsTables(location.native())) return nullptr;
  auto database = store::openStore(location);
  // Set before the connection is handed out, so that all the import does through it falls under
  // the restriction.
  database->execute(store::sql::kReadOnlySession);
  return database;
}

// Removes the SQLite file that a failed import made, with the journal files beside it.
void removeMadeFile(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    // The form of remove that fills an error code does not throw, so a journal file that is not
    // there, or one that cannot be removed, neither stops the loop nor hides the error that made
    // the import fail.
    std::error_code ignored;
    fs::remove(file.string() + suffix, ignored);
  }
}

void runImport(const ImportSettings& settings) {
  const fs::path location = databaseFile(settings.root, settings.database);
  // The import is all or nothing: a file it makes for itself goes again when it fails.
  const bool makesFile =
      !settings.options.dryRun && !store::isPostgresUri(location.native()) && !fs::exists(location);
  try {
    std::unique_ptr<store::Database> database;
    if (settings.options.dryRun) {
      database = openForDryRun(location);
    } else {
      // The schema comes first because the store may not exist yet; this is also the step that can
      // create the file which makesFile stands for.
      store::createStoreSchema(location);
      database = store::openStore(location);
    }
    const MdbImportReport report =
        importMdb(settings.source, database.get(), settings.root / "files", settings.options);
    // A dry run is left out here because its pointer may be null and its PostgreSQL session
    // refuses writes.
    if (!settings.options.dryRun && store::isPostgresUri(location.native()))
      database->execute(store::sql::kTakeStatistics);
    for (const std::string& line : report.lines(settings.options.dryRun)) std::cout << line << '\n';
    if (!settings.options.dryRun) {
      // The location is logged through maskedLocation since a PostgreSQL URI can carry a password.
      base::log(base::LogLevel::info, "import_finished",
                {{"accounts", report.accounts},
                 {"entries", report.entries},
                 {"refused_accounts", report.refusedAccounts.size()},
                 {"missing_files", report.missingFiles.size()},
                 {"database", store::maskedLocation(location.native())}});
    }
    if (!settings.options.dryRun)
      std::cout << "netdisk: the older installation is in "
                << store::maskedLocation(location.native()) << " and "
                << (settings.root / "files").string() << '\n';
  } catch (const std::exception& e) {
    // The database pointer lives inside the try block, so unwinding has already destroyed it when
    // the files are removed. makesFile was settled before the schema step, so a store that was
    // there before the run is left in place.
    if (makesFile) removeMadeFile(location);
    std::cerr << "netdisk import-mdb: " << e.what() << '\n';
    throw CLI::RuntimeError(kFailed);
  }
}

}  // namespace

void addImportMdbCommand(CLI::App& cli, const fs::path& defaultRoot) {
  // Both the --rename function and the callback hold this pointer, as they run during the parse,
  // after this function has returned.
  auto settings = std::make_shared<ImportSettings>();
  settings->root = defaultRoot;
  auto* command = cli.add_subcommand(
      "import-mdb", "move an older installation over: its db.mdb and its files folder");
  command->add_option("--mdb", settings->source.mdb, "the older installation's db.mdb")->required();
  command->add_option("--files", settings->source.files, "the older installation's files folder")
      ->required();
  command->add_flag("--dry-run", settings->options.dryRun,
                    "report what would be done; write nothing");
  command->add_flag("--merge", settings->options.merge,
                    "import beside the accounts and entries the store holds already");
  command
      ->add_option_function<std::vector<std::string>>(
          "--rename",
          [settings](const std::vector<std::string>& values) {
            for (const std::string& value : values) {
              // The first equals sign divides the value, so "a=b=c" renames "a" to "b=c". The
              // check below has run by now, so a sign is there to be found.
              const auto equals = value.find('=');
              settings->options.renames.push_back(
                  {value.substr(0, equals), value.substr(equals + 1)});
            }
          },
          "import the account OLD under the name NEW, with its entries (repeatable)")
      ->type_name("OLD=NEW")
      ->check([](const std::string& value) {
        // CLI11 takes the returned text as the error and an empty one as consent: "old" fails for
        // want of a sign and "=new" for want of an old name, while "old=new" passes.
        const auto equals = value.find('=');
        return equals == std::string::npos || equals == 0 ? "'" + value + "' is not OLD=NEW"
                                                          : std::string();
      });
  addDataOptions(*command, settings->root, settings->database);
  command->callback([settings] { runImport(*settings); });
}

}  // namespace server
