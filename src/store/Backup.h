// A consistent copy of the SQLite database while other connections, of this process or others,
// go on reading and writing it.
#pragma once

#include <chrono>
#include <filesystem>

namespace store {

struct BackupPace {
  // Pages copied per step; between steps the source is free for its writers.
  int pagesPerStep = 256;
  std::chrono::milliseconds pause{10};
  // A write to the source by another connection makes the copy start over. After this many
  // restarts the rest is copied in one step: in WAL mode that holds a read snapshot only, which
  // writers never wait for.
  int restartsBeforeOneStep = 3;
  // How long the source may stay busy or locked, in all, before the copy gives up.
  std::chrono::milliseconds busyLimit{60'000};
};

// Copies the database `source` into a new file `destination` (replacing one that is there only
// when `replace`), as one self-contained file in rollback-journal mode. The copy is written to a
// temporary file beside `destination`, readable by its owner only, and renamed into place at
// the end, so `destination` never holds a partial copy. Throws StoreError naming the file and
// the cause (std::errc::file_exists's text when `destination` exists and may not be replaced),
// and when `destination` is the database's own file or one of its journals; the temporary file
// is removed then.
void backupDatabase(const std::filesystem::path& source, const std::filesystem::path& destination,
                    bool replace, const BackupPace& pace = {});

}  // namespace store
