/*
 * Offers `entry delete` on the command line and carries it out. Parsing fills a shared
 * EntrySettings, and the callback then opens the store, looks the entry up, has the catalogue
 * delete it and words the file's fate for the success line. A failure on the way is thrown as an
 * exception, printed on standard error in one place and turned into CLI::RuntimeError, which
 * carries the exit code out of the parse.
 */
#include "server/commands/EntryCommand.h"

#include "catalogue/Entries.h"
#include "server/DatabaseFile.h"
#include "server/commands/CommandLine.h"
#include "server/commands/StoreCheck.h"
#include "store/DatabaseLocation.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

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
std::string fileText(const catalogue::Entry& entry, const catalogue::FileRemoval& removal) {
  const std::string shown =
      "files/" + printable(entry.category) + "/" + printable(entry.storedName);
  switch (removal.fate) {
    case catalogue::StoredFileFate::None:
      return "it owns no stored file";
    case catalogue::StoredFileFate::NotAFileName:
      return "its stored name " + shown + " is no file name, so no file was removed";
    case catalogue::StoredFileFate::Missing:
      return "its stored file " + shown + " was missing";
    case catalogue::StoredFileFate::Removed:
      return "its stored file " + shown + " is removed";
    // Kept leaves the switch instead of returning, so it reaches the throw below and the operator
    // gets an error, not a line that says the entry is deleted.
    case catalogue::StoredFileFate::Kept:
      break;
  }
  throw std::runtime_error("cannot remove " + shown + ": " + removal.error.message() +
                           "; the entry is kept");
}

void deleteEntry(const EntrySettings& settings) {
  const std::string key = std::to_string(settings.key);
  try {
    auto database = store::openStore(databaseFile(settings.root, settings.database));
    const auto entry = catalogue::entryByKey(*database, settings.key);
    if (!entry) throw std::runtime_error("there is no entry " + key);
    // The text is made before anything is printed: when the file was kept, fileText throws here
    // and the line below never appears.
    const std::string file =
        fileText(*entry, catalogue::deleteEntry(*database, settings.root / "files", *entry,
                                                catalogue::FileAtPath::Anything));
    std::cout << "netdisk: entry " << key << " ('" << printable(entry->title) << "') is deleted; "
              << file << '\n';
  } catch (const std::exception& e) {
    std::cerr << "netdisk entry delete: " << e.what() << '\n';
    throw CLI::RuntimeError(kFailed);
  }
}

}  // namespace

void addEntryCommand(CLI::App& cli, const fs::path& defaultRoot) {
  // The options write into these fields and the callback reads them during the parse, after this
  // function has returned; the callback's copy of the pointer keeps them alive until then.
  auto settings = std::make_shared<EntrySettings>();
  settings->root = defaultRoot;
  auto* entry = cli.add_subcommand("entry", "look after one catalogue entry");
  entry->require_subcommand(1);
  auto* remove = entry->add_subcommand(
      "delete", "remove an entry, then its stored file (as deleting it on the page does)");
  remove->add_option("FID", settings->key, "the entry's key, as `netdisk check` names it")
      ->required();
  addDataOptions(*remove, settings->root, settings->database);
  remove->callback([settings] { deleteEntry(*settings); });
}

}  // namespace server
