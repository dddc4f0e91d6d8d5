/*
 * Makes backups of temporary databases with backupDatabase and judges each one by opening the copy
 * read-only and by listing what is left in the folder. One test copies while a second thread keeps
 * committing, one asks for a destination that exists already, and one gives sources and
 * destinations that must fail. The helpers fill the entry table, count rows and list the files
 * that do not belong to the source database. The checks on the folder rely on each test having a
 * temporary folder to itself.
 */
#include "store/Backup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "FileContents.h"
#include "TempDatabase.h"
#include "store/StoreError.h"
#include "store/sqlite/SqliteDatabase.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing_support::contents;
using namespace std::chrono_literals;

// Enough rows to spread over many pages, so a copy taken one page at a step leaves room for writes
// in between.
constexpr int kPrefilledEntries = 2000;

// The table name is joined into the SQL because a name cannot be bound as a parameter; callers
// pass literals.
std::int64_t count(Database& database, const char* table) {
  return database.query(std::string("SELECT count(*) FROM ") + table).rows.at(0).at(0).asInt();
}

// All the rows go into one transaction, so there is one commit instead of 2000. The connection
// closes on return, before the test begins its copy.
void prefill(const TempDatabase& temp) {
  auto database = temp.connect();
  database->execute("BEGIN");
  for (int i = 0; i < kPrefilledEntries; ++i) {
    database->execute(
        "INSERT INTO tbFile (FTitleName, FPlayURL, FType, FOwner) VALUES (?, ?, ?, ?)",
        {"entry " + std::to_string(i), "mms://media/video/" + std::to_string(i), "video", "ann"});
  }
  database->execute("COMMIT");
}

// What the folder holds besides the database and its WAL files.
std::vector<std::string> othersIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    // The prefix also covers names such as db.sqlite3-wal, which come and go with open connections
    // and would make the result depend on timing.
    if (!name.starts_with("db.sqlite3")) names.push_back(name);
  }
  // A directory is iterated in no specified order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Each write of the other connection adds an account and an entry of it in one transaction,
// so a copy of one moment holds as many accounts as entries beyond the prefilled ones. Steps of
// one page make every write restart the copy, until it is taken in one step.
TEST(BackupTest, CopyTakenWhileAnotherConnectionWritesIsOneConsistentState) {
  TempDatabase temp;
  prefill(temp);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::jthread writer([&] {
    auto database = temp.connect();
    for (int i = 0; !stop; ++i) {
      const std::string name = "u" + std::to_string(i);
      // IMMEDIATE takes the write lock at the start rather than at the first insert.
      database->execute("BEGIN IMMEDIATE");
      database->execute("INSERT INTO tbUser (FUser, FPSW) VALUES (?, ?)", {name, "x"});
      database->execute(
          "INSERT INTO tbFile (FTitleName, FResName, FSize, FType, FOwner) "
          "VALUES (?, ?, ?, ?, ?)",
          {"f.txt", name + ".txt", "1", "doc", name});
      database->execute("COMMIT");
      // Counted after the commit, so a number read from here never promises an account that is not
      // stored yet.
      ++written;
    }
  });
  while (written < 20) std::this_thread::sleep_for(1ms);

  const fs::path copy = temp.folder() / "backup.sqlite3";
  // These accounts were committed before the copy began, so a copy that holds fewer has lost some.
  const int before = written;
  backupDatabase(temp.path(), copy, false, BackupPace{1, 0ms, 3, 60'000ms});
  const int after = written;
  stop = true;
  writer.join();

  auto restored = openSqliteReadOnly(copy);
  // The copy must not be in WAL mode, or it would need side files of its own to be opened and
  // would not be a single file.
  EXPECT_EQ(restored->query("PRAGMA journal_mode").rows.at(0).at(0).asText(), "delete");
  EXPECT_EQ(restored->query("PRAGMA integrity_check").rows.at(0).at(0).asText(), "ok");
  const std::int64_t accounts = count(*restored, "tbUser");
  // With 25 accounts in the copy there must be 2025 entries; any other number means that half of a
  // transaction was copied.
  EXPECT_EQ(count(*restored, "tbFile"), kPrefilledEntries + accounts);
  EXPECT_GE(accounts, before);
  EXPECT_LE(accounts, after);
  EXPECT_EQ(othersIn(temp.folder()), std::vector<std::string>{"backup.sqlite3"})
      << "the copy is one file, and nothing of its making is left";
  // The mask leaves out bits such as set-user-ID; of the rest, only the owner may read and write.
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(BackupTest, ExistingFileIsReplacedOnlyWhenAsked) {
  TempDatabase temp;
  prefill(temp);
  const fs::path copy = temp.folder() / "backup.sqlite3";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // backup looks at the file.
  std::ofstream(copy) << "an older backup";
  try {
    backupDatabase(temp.path(), copy, false);
    FAIL() << "replaced an existing file";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.what(), "File exists: " + copy.string());
  }
  EXPECT_EQ(contents(copy), "an older backup");

  backupDatabase(temp.path(), copy, true);
  EXPECT_EQ(count(*openSqliteReadOnly(copy), "tbFile"), kPrefilledEntries);

  // Permission to replace does not extend to the source. The last spelling differs from the source
  // path as text but names the same file, so comparing strings would not be enough.
  for (const std::string& itself : {temp.path().string(), temp.path().string() + "-wal",
                                    (temp.folder() / "." / "db.sqlite3").string()}) {
    EXPECT_THROW(backupDatabase(temp.path(), itself, true), StoreError) << itself;
  }
  EXPECT_EQ(count(*temp.connect(), "tbFile"), kPrefilledEntries);
  EXPECT_EQ(othersIn(temp.folder()), std::vector<std::string>{"backup.sqlite3"});
}

TEST(BackupTest, FailedCopyLeavesNoFileBehind) {
  TempDatabase temp;
  const fs::path text = temp.folder() / "notes.txt";
  std::ofstream(text) << "these are not the pages of a database, just some text long enough";
  const fs::path copy = temp.folder() / "backup.sqlite3";
  struct Case {
    fs::path source;
    fs::path destination;
    std::string error;
  };
  // The cases fail at different points: a source that is absent, a source that opens but holds no
  // database, and a destination whose folder does not exist.
  const Case cases[] = {
      {temp.folder() / "absent.sqlite3", copy,
       "unable to open database file: " + (temp.folder() / "absent.sqlite3").string()},
      {text, copy, "file is not a database: " + text.string()},
      {temp.path(), temp.folder() / "no" / "backup.sqlite3",
       "No such file or directory: " + (temp.folder() / "no" / "backup.sqlite3").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string() + " -> " + c.destination.string());
    try {
      backupDatabase(c.source, c.destination, false);
      FAIL() << "made a copy";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.what(), c.error);
    }
    // Checked after each case, so neither a partial copy nor an empty file created by opening the
    // absent source goes unnoticed.
    EXPECT_EQ(othersIn(temp.folder()), std::vector<std::string>{"notes.txt"});
  }
}

}  // namespace
}  // namespace store
