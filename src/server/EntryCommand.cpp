/*
 * Adds `netdisk entry delete`, which removes one catalogue row and then its stored file. The row
 * is read whole first, so that it can be inserted again when the file cannot be removed. A failure
 * is printed here and leaves as a CLI11 exception that carries only the exit code, which
 * parseCommandLine() returns.
 */
#include "server/EntryCommand.h"

#include "server/CommandLine.h"
#include "server/DatabaseFile.h"
#include "server/StoreCheck.h"
#include "store/DatabaseLocation.h"
#include "store/FilesFolder.h"
#include "store/Statements.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace server {

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;

struct EntrySettings {
  fs::path root;
  fs::path database;  // empty: db.sqlite3 in the root
  std::int64_t key = 0;
};

// What became of the entry's stored file, for the line that says what was done.
std::string removeStoredFile(const fs::path& filesFolder, const std::string& category,
                             const std::string& storedName) {
  // An entry without a stored file is deleted all the same, and the message says so.
  if (storedName.empty()) return "it owns no stored file";
  const std::string shown = "files/" + printable(category) + "/" + printable(storedName);
  const auto path = store::storedFilePath(filesFolder, category, storedName);
  if (!path) return "its stored name " + shown + " is no file name, so no file was removed";
  std::error_code error;
  // The link itself is examined, not its target, so a dangling symbolic link still counts as
  // present and is removed.
  if (!fs::exists(fs::symlink_status(*path, error)))
    return "its stored file " + shown + " was missing";
  fs::remove(*path, error);
  // Throwing makes deleteEntry() put the row back.
  if (error) throw std::system_error(error, "cannot remove " + shown);
  return "its stored file " + shown + " is removed";
}

void deleteEntry(const EntrySettings& settings) {
  const std::string key = std::to_string(settings.key);
  try {
    auto database = store::openStore(databaseFile(settings.root, settings.database));
    const auto rows = database->query(store::sql::kEntryByKey, {settings.key}).rows;
    if (rows.empty()) throw std::runtime_error("there is no entry " + key);
    // The whole row is kept because it serves unchanged as the parameters of kImportEntry below.
    const store::Params& entry = rows.front();
    // The row goes first: if this throws, the file has not been touched.
    database->execute(store::sql::kDeleteEntry, {settings.key});
    std::string file;
    try {
      // Columns are read by position, 6 for the category and 2 for the stored name, so they depend
      // on the column order of kEntryByKey.
      file = removeStoredFile(settings.root / "files", entry[6].asText(), entry[2].asText());
    } catch (const std::exception& e) {
      // Should this insert fail too, its own error reaches the outer handler and the entry is not
      // reported as kept.
      database->execute(store::sql::kImportEntry, entry);
      throw std::runtime_error(std::string(e.what()) + "; the entry is kept");
    }
    std::cout << "netdisk: entry " << key << " ('" << printable(entry[1].asText())
              << "') is deleted; " << file << '\n';
  } catch (const std::exception& e) {
    std::cerr << "netdisk entry delete: " << e.what() << '\n';
    throw CLI::RuntimeError(kFailed);
  }
}

}  // namespace

void addEntryCommand(CLI::App& cli, const fs::path& defaultRoot) {
  // The parser writes into these settings and the callback reads them after this function has
  // returned; the callback's copy of the pointer keeps them alive.
  auto settings = std::make_shared<EntrySettings>();
  settings->root = defaultRoot;
  auto* entry = cli.add_subcommand("entry", "look after one catalogue entry");
  // A bare `netdisk entry` is thereby a usage error.
  entry->require_subcommand(1);
  auto* remove = entry->add_subcommand(
      "delete", "remove an entry, then its stored file (as deleting it on the page does)");
  remove->add_option("FID", settings->key, "the entry's key, as `netdisk check` names it")
      ->required();
  addDataOptions(*remove, settings->root, settings->database);
  remove->callback([settings] { deleteEntry(*settings); });
}

}  // namespace server
