/*
 * Examines the database's path at start, logs what would keep visitors from using it, and tells
 * the caller whether an upgrade may be tried. A missing file ends the checks at once; otherwise
 * they all run, so one start can log several warnings. Nothing is changed or created here.
 */
#include "server/DatabaseWarnings.h"

#include "base/Log.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <system_error>

#include <unistd.h>

namespace server {

namespace {

void warn(std::string_view event, const std::filesystem::path& file, std::string_view message) {
  base::log(base::LogLevel::warn, event, {{"file", file.string()}, {"message", message}});
}

// The folder SQLite makes the -wal and -shm files in, beside the database.
std::filesystem::path folderOf(const std::filesystem::path& database) {
  // A bare "db.sqlite3" has an empty parent path, which access() would reject, so the current
  // folder stands in.
  const std::filesystem::path folder = database.parent_path();
  return folder.empty() ? "." : folder;
}

}  // namespace

bool warnAboutDatabase(const std::filesystem::path& database) {
  std::error_code error;
  // Returning here avoids further warnings that would only follow from the file's absence.
  if (!std::filesystem::exists(database, error)) {
    warn("database_missing", database,
         "the database does not exist: `netdisk init-db` makes it; until then every "
         "visitor's action fails");
    return false;
  }
  // A file SQLite cannot read as a database cannot be upgraded either.
  bool readable = true;
  // A database without tables is still readable and does not rule out an upgrade; only an
  // exception from the store does.
  try {
    if (!store::holdsTables(database)) {
      warn("database_foreign", database,
           "the file holds no tables of the net disk: `netdisk init-db` adds them; until then "
           "every visitor's action fails");
    }
  } catch (const store::StoreError& e) {
    warn("database_foreign", database, e.what());
    readable = false;
  }
  const bool fileWritable = ::access(database.c_str(), R_OK | W_OK) == 0;
  if (!fileWritable) {
    warn("database_read_only", database,
         "the database cannot be written: it is served as it is, and every visitor's action "
         "that needs it fails");
  }
  // Creating a file in a folder takes both write and search permission on it.
  const bool folderWritable = ::access(folderOf(database).c_str(), W_OK | X_OK) == 0;
  if (!folderWritable) {
    warn("database_folder_read_only", database,
         "the database's folder cannot take its journal (the -wal and -shm files): it is served "
         "as it is, and every visitor's action that needs it fails");
  }
  return readable && fileWritable && folderWritable;
}

}  // namespace server
