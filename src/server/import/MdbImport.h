// Moving an older installation over: its accounts (tbUser), its catalogue entries (tbFile) and
// its stored files, from the Access database and files folder it ran on, into this program's
// store and files folder, in one step, with a report of what could not come over as it was.
#pragma once

#include "store/Database.h"

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// The import is refused or failed; nothing was written.
class MdbImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MdbImportSource {
  std::filesystem::path mdb;    // the older installation's db.mdb
  std::filesystem::path files;  // its files folder
};

// An account of the older installation to import under another name: its name as tbUser holds
// it, and the new one, which is also given to its entries' owner.
struct MdbRename {
  std::string from;
  std::string to;
};

struct MdbImportOptions {
  bool dryRun = false;  // report only; write nothing
  bool merge = false;   // import into a store that already holds accounts or entries
  std::vector<MdbRename> renames = {};
};

// What an import did, or with dryRun would do.
struct MdbImportReport {
  std::size_t accounts = 0;     // accounts imported
  std::size_t entries = 0;      // entries imported
  std::size_t filesPlaced = 0;  // stored files copied or linked
  // Accounts not imported, with the reason, and how many of their entries stayed behind.
  std::vector<std::string> refusedAccounts;
  std::size_t entriesOfRefusedAccounts = 0;
  // Accounts imported whose old value is another scheme's stored form: no password opens
  // them until one is set.
  std::vector<std::string> passwordsToSet;
  // One line for each of these.
  std::vector<std::string> missingFiles;  // entries whose stored file is missing
  std::vector<std::string> unnamedFiles;  // files no entry names
  std::vector<std::string> sizeMismatches;
  std::vector<std::string> overlongValues;  // kept whole
  std::vector<std::string> otherNotes;      // values changed into the store's form, new keys

  // The report as the command prints it.
  std::vector<std::string> lines(bool dryRun) const;
};

// Imports `source` into `database` (of the current schema; nullptr for a dry run before there is
// one), each account of `options.renames` under its new name, which must pass the checks of any
// imported account's name and clash with no other (letter case aside), else the import is
// refused, and the files folder `filesFolder`: all rows in one transaction, files placed by hard
// link or copy and never over an existing file. Throws MdbImportError (or MdbReadError when the old
// database cannot be read) with nothing written: the rows rolled back and the files this run
// placed removed.
MdbImportReport importMdb(const MdbImportSource& source, store::Database* database,
                          const std::filesystem::path& filesFolder,
                          const MdbImportOptions& options);

}  // namespace server
