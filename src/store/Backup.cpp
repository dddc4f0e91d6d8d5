/*
 * Copies an SQLite database into a single file through SQLite's online backup, while other
 * connections may go on using the source. The pages go to a temporary file beside the destination,
 * which is synced and then renamed, so the destination's name never shows a half-written copy. The
 * order in backupDatabase matters: the refusals come before anything is created, the file is
 * synced before the rename, and the folder after it.
 */
#include "store/Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "store/StoreError.h"
#include "store/sqlite/SqliteDatabase.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Also the unit in which copyPages counts its waiting: a limit of 100 ms allows five retries.
constexpr std::chrono::milliseconds kBusyRetry{20};

struct CloseConnection {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

Connection openConnection(const fs::path& file, int flags) {
  sqlite3* raw = nullptr;
  configureSqliteOnce();
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // SQLite usually hands back a connection even when opening fails, so it is owned before rc is
  // checked; it also holds the error message read below.
  Connection connection(raw);
  if (rc != SQLITE_OK) {
    throw StoreError(std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)) + ": " +
                     file.string());
  }
  return connection;
}

std::string systemError(int error, const fs::path& file) {
  return std::generic_category().message(error) + ": " + file.string();
}

// An empty file of a name of its own beside `destination`, readable by its owner only.
fs::path reserveTemporary(const fs::path& destination) {
  // The same folder means the same file system, which the later rename needs. For copy.db the name
  // starts with .copy.db.partial- and mkstemp fills in the rest.
  std::string hidden(1, '.');
  hidden += destination.filename().string();
  hidden += ".partial-XXXXXX";
  std::string name = (destination.parent_path() / hidden).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw StoreError(systemError(errno, destination));
  ::close(fd);
  return name;
}

void removeTemporary(const fs::path& temporary) {
  std::error_code ignored;
  // SQLite may have left side files next to the copy; errors are ignored because a failure is
  // already being reported.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    fs::remove(temporary.string() + suffix, ignored);
  }
}

// Steps the copy until it is done; throws StoreError on an error or when the source stayed
// busy past the pace's limit.
void copyPages(sqlite3* source, sqlite3* destination, const BackupPace& pace) {
  sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
  if (!backup) throw StoreError(sqlite3_errmsg(destination));
  int restarts = 0;
  int lastRemaining = -1;
  std::chrono::milliseconds busy{0};
  int rc = SQLITE_OK;
  for (;;) {
    // A write to the source by another connection makes SQLite start the copy over. After enough
    // restarts, -1 asks for all remaining pages in one step, which leaves no gap between steps for
    // a writer.
    const int pages = restarts >= pace.restartsBeforeOneStep ? -1 : pace.pagesPerStep;
    rc = sqlite3_backup_step(backup, pages);
    // The low byte is the primary code; the bits above it only refine it.
    const int primary = rc & 0xff;
    if (primary == SQLITE_DONE) break;
    if (primary == SQLITE_OK) {
      const int remaining = sqlite3_backup_remaining(backup);
      // Within one pass the remaining count falls, so a rise is taken as a restart: 900, 800, then
      // 950 counts one.
      if (lastRemaining >= 0 && remaining > lastRemaining) ++restarts;
      lastRemaining = remaining;
      // The source is not locked between steps, so the pause gives writers their turn.
      std::this_thread::sleep_for(pace.pause);
    } else if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && busy < pace.busyLimit) {
      std::this_thread::sleep_for(kBusyRetry);
      // Summed over the whole copy and not reset by a successful step.
      busy += kBusyRetry;
    } else {
      break;
    }
  }
  // Called on success and failure alike, because it releases the backup before the connections are
  // closed.
  const int finished = sqlite3_backup_finish(backup);
  if ((rc & 0xff) != SQLITE_DONE) {
    std::string cause = sqlite3_errstr(rc);
    if (busy >= pace.busyLimit) {
      cause += " for " + std::to_string(busy.count() / 1000) + " s";
    }
    throw StoreError(cause);
  }
  if (finished != SQLITE_OK) throw StoreError(sqlite3_errmsg(destination));
}

void syncFile(const fs::path& file, int flags) {
  const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw StoreError(systemError(errno, file));
  const int rc = ::fsync(fd);
  // Saved first, since close may change errno.
  const int error = errno;
  ::close(fd);
  if (rc != 0) throw StoreError(systemError(error, file));
}

void moveIntoPlace(const fs::path& temporary, const fs::path& destination, bool replace) {
  // A plain rename replaces the old file in one step. With RENAME_NOREPLACE the kernel refuses an
  // existing name, even one that appeared after refuseExisting looked.
  const int rc = replace ? ::rename(temporary.c_str(), destination.c_str())
                         : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(),
                                       RENAME_NOREPLACE);
  if (rc != 0) throw StoreError(systemError(errno, destination));
}

// Replacing the database (or a journal of it) with its own copy would cut a running server off
// from the file it writes to.
void refuseTheDatabaseItself(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  // Resolves links and relative parts, so another spelling of the database's path is recognised;
  // the destination need not exist yet.
  const fs::path database = fs::weakly_canonical(source, error);
  const fs::path target = fs::weakly_canonical(destination, error);
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    if (target == database.string() + suffix) {
      throw StoreError("the copy would replace the database's own file: " + destination.string());
    }
  }
}

void refuseExisting(const fs::path& destination) {
  std::error_code error;
  // Looks at the link itself, so a symbolic link whose target is gone still counts as existing.
  if (fs::exists(fs::symlink_status(destination, error))) {
    throw StoreError(systemError(EEXIST, destination));
  }
}

// Writes the copy into `temporary`, an empty file, and makes it durable.
void writeCopy(const fs::path& source, const fs::path& temporary, const BackupPace& pace) {
  Connection from = openConnection(source, SQLITE_OPEN_READONLY);
  Connection to = openConnection(temporary, SQLITE_OPEN_READWRITE);
  try {
    copyPages(from.get(), to.get(), pace);
  } catch (const StoreError& error) {
    throw StoreError(std::string(error.what()) + ": " + source.string());
  }
  // The source's WAL mode came along with its pages; one file is what a backup should be, and
  // the server turns WAL on again when it opens a restored copy.
  if (sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    throw StoreError(std::string(sqlite3_errmsg(to.get())) + ": " + temporary.string());
  }
  // Closes the copy before the sync, so that SQLite has finished with the file.
  to.reset();
  syncFile(temporary, O_RDONLY);
}

}  // namespace

void backupDatabase(const fs::path& source, const fs::path& destination, bool replace,
                    const BackupPace& pace) {
  refuseTheDatabaseItself(source, destination);
  if (!replace) refuseExisting(destination);
  const fs::path temporary = reserveTemporary(destination);
  try {
    writeCopy(source, temporary, pace);
    moveIntoPlace(temporary, destination, replace);
  } catch (...) {
    // Also reached when the final rename is refused, so no partial copy stays behind.
    removeTemporary(temporary);
    throw;
  }
  const fs::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
  // Makes the new name itself durable. This runs after the rename and outside the try, so an error
  // here is thrown with the finished copy already in place.
  syncFile(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace store
