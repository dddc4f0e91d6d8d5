/*
 * Offers `backup` and `check` on the command line and carries them out. Each fills its own shared
 * settings during the parse, and its callback then works on the database that databaseFile finds
 * from the root and --db. Backup refuses what it cannot do before it touches the database; check
 * joins the findings of the store and of the caches into one list. Results go to standard output,
 * refusals and summaries to standard error, and failure leaves as CLI::RuntimeError.
 */
#include "server/commands/OperatingCommands.h"

#include "server/DatabaseFile.h"
#include "server/commands/CacheCheck.h"
#include "server/commands/CommandLine.h"
#include "server/commands/StoreCheck.h"
#include "store/Backup.h"
#include "store/DatabaseLocation.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace server {

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;

struct BackupSettings {
  fs::path root;
  fs::path database;  // empty: db.sqlite3 in the root
  fs::path destination;
  bool replace = false;
};

void backup(const BackupSettings& settings) {
  std::error_code error;
  // symlink_status does not follow links, so a link that points nowhere counts as existing and is
  // not overwritten unasked. A path whose status cannot be read counts as absent here, and the
  // backup itself then has to deal with it.
  if (!settings.replace && fs::exists(fs::symlink_status(settings.destination, error))) {
    std::cerr << "netdisk backup: " << settings.destination.string()
              << " exists; --force replaces it\n";
    throw CLI::RuntimeError(kFailed);
  }
  const fs::path database = databaseFile(settings.root, settings.database);
  // The copy below works on a database file, so a URI ends here with the command to run instead,
  // its location masked because it may hold a password.
  if (store::isPostgresUri(database.native())) {
    std::cerr << "netdisk backup: a PostgreSQL database is backed up with its own tool, "
                 "pg_dump, while the server runs: pg_dump --format=custom --file="
              << settings.destination.string() << " '" << store::maskedLocation(database.native())
              << "'\n";
    throw CLI::RuntimeError(kFailed);
  }
  try {
    // The replace flag goes along as well, so the rule about an existing file does not rest on the
    // earlier test alone, which another process could outrun.
    store::backupDatabase(database, settings.destination, settings.replace);
  } catch (const std::exception& e) {
    std::cerr << "netdisk backup: cannot back up the database: " << e.what() << '\n';
    throw CLI::RuntimeError(kFailed);
  }
  std::cout << "netdisk: " << database.string() << " is backed up to "
            << settings.destination.string() << '\n';
}

// Recognises a problem by how its line begins, so these two prefixes must stay in step with the
// text the check writes; if that wording changes, the hint in check() silently stops appearing.
bool namesAnEntryWithoutItsFile(const std::string& problem) {
  return problem.starts_with("missing file: ") || problem.starts_with("bad stored name: ");
}

struct CheckSettings {
  fs::path root;
  fs::path database;  // empty: db.sqlite3 in the root
  bool cleanCaches = false;
};

void check(const CheckSettings& settings) {
  StoreCheckResult result =
      checkStore(databaseFile(settings.root, settings.database), settings.root);
  CacheCheckResult caches = checkCaches(settings.root, settings.cleanCaches);
  // One list for both checks, so the count, the hint and the exit code cover the caches too.
  // Removed caches stay out of it: a run that only removed some still ends without an error.
  result.problems.insert(result.problems.end(), caches.problems.begin(), caches.problems.end());
  for (const std::string& line : caches.removed) std::cout << line << '\n';
  for (const std::string& problem : result.problems) std::cout << problem << '\n';
  // Puts the whole list out before the summary goes to standard error, so the two keep their order
  // where both reach the same terminal.
  std::cout.flush();
  const std::string counts = "(" + std::to_string(result.entriesWithFile) +
                             " entries with a stored file, " + std::to_string(result.filesFound) +
                             " stored files)";
  if (result.problems.empty()) {
    std::cerr << "netdisk check: no problems " << counts << '\n';
    return;
  }
  const std::size_t problems = result.problems.size();
  std::cerr << "netdisk check: " << problems << (problems == 1 ? " problem " : " problems ")
            << counts << '\n';
  // The hint is printed once, however many entries lack their file.
  if (std::any_of(result.problems.begin(), result.problems.end(), namesAnEntryWithoutItsFile)) {
    std::cerr << "netdisk check: an entry without its stored file stays a problem until the file "
                 "is put back (from a copy of files/) or the entry goes: netdisk entry delete "
                 "FID (the number after \"entry\" in its line)\n";
  }
  // The check itself went through; the exit code only tells a script that the list was not empty.
  throw CLI::RuntimeError(kFailed);
}

}  // namespace

void addBackupCommand(CLI::App& cli, const fs::path& defaultRoot) {
  // Shared with the callback, because the options fill these fields and the callback reads them
  // after this function has returned.
  auto settings = std::make_shared<BackupSettings>();
  settings->root = defaultRoot;
  auto* command =
      cli.add_subcommand("backup", "copy the database, consistently, while the server runs");
  command->add_option("--to", settings->destination, "the file to write the copy to")->required();
  command->add_flag("--force", settings->replace, "replace the file when it exists");
  addDataOptions(*command, settings->root, settings->database);
  command->callback([settings] { backup(*settings); });
}

void addCheckCommand(CLI::App& cli, const fs::path& defaultRoot) {
  auto settings = std::make_shared<CheckSettings>();
  settings->root = defaultRoot;
  auto* command = cli.add_subcommand(
      "check",
      "check the database and the files folder against each other, and list the caches left "
      "by processes that are not running; changes nothing unless --clean-caches is given");
  // Without the flag the field stays false, and checkCaches is told not to clean.
  command->add_flag("--clean-caches", settings->cleanCaches,
                    "remove the caches of processes that are not running");
  addDataOptions(*command, settings->root, settings->database);
  command->callback([settings] { check(*settings); });
}

}  // namespace server
