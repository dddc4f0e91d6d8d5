/*
 * Compares a netdisk's catalogue with the files on its disk through checkStore() and pins the
 * exact problem lines and counts it reports. The parameterised tests run on each store engine:
 * they start from a catalogue in order, change one thing and check the result. The plain tests at
 * the end use SQLite files, for a database or files folder that cannot be read and for the rule
 * that a check leaves a database as it was.
 */
#include "server/commands/StoreCheck.h"

#include "FileContents.h"
#include "NetdiskFixture.h"
#include "catalogue/Entries.h"
#include "catalogue/Folders.h"
#include "store/Backup.h"
#include "store/DatabaseLocation.h"
#include "store/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace server {
namespace {

namespace fs = std::filesystem;
using testing_support::contents;
using testing_support::NetdiskFixture;
using Lines = std::vector<std::string>;

void storeFile(const NetdiskFixture& fixture, const std::string& relative) {
  const fs::path path = fixture.root() / relative;
  fs::create_directories(path.parent_path());
  // These are 12 bytes, the size the catalogue in order gives for its two uploads.
  std::ofstream(path) << "stored bytes";
}

// Every case starts from a catalogue that is in order: an uploaded document and an uploaded
// video with their files (entries 1 and 2), and a video-on-demand entry, which owns no file.
void addCatalogueInOrder(NetdiskFixture& fixture) {
  fixture.addEntry({.title = "report.txt", .resName = "20200101000000000.txt", .size = "12"});
  storeFile(fixture, "files/doc/20200101000000000.txt");
  fixture.addEntry(
      {.title = "talk.mp4", .resName = "20200101000000001.mp4", .size = "12", .type = "video"});
  storeFile(fixture, "files/video/20200101000000001.mp4");
  fixture.addEntry({.title = "lecture", .playUrl = "mms://media/video/lecture", .type = "video"});
}

class StoreCheckTest : public testing_support::StoreTest {};

TEST_P(StoreCheckTest, FindsEntriesWithoutTheirFileAndFilesWithoutAnEntry) {
  struct Case {
    const char* what;
    std::function<void(NetdiskFixture&)> change;
    // Compared as a list, so the order counts too: missing files come before orphan files, and
    // orphan folders come last.
    Lines problems;
  };
  const Case cases[] = {
      {"nothing wrong", [](NetdiskFixture&) {}, {}},
      {"an entry whose file is gone",
       [](NetdiskFixture& f) {
         // The catalogue in order takes keys 1 to 3, so an entry added by a case is entry 4.
         f.addEntry({.title = "photo.jpg", .resName = "20200101000000002.jpg", .type = "pic"});
       },
       {"missing file: files/pic/20200101000000002.jpg (entry 4, 'photo.jpg')"}},
      {"a file no entry names",
       [](NetdiskFixture& f) { storeFile(f, "files/music/20200101000000003.mp3"); },
       {"orphan file: files/music/20200101000000003.mp3"}},
      {"an entry's file in another category's folder",
       [](NetdiskFixture& f) {
         // No type is given, and the file is expected in files/doc. The copy in files/other does
         // not stand in for it, so one misplaced file gives two problems.
         f.addEntry({.title = "a.txt", .resName = "20200101000000004.txt"});
         storeFile(f, "files/other/20200101000000004.txt");
       },
       {"missing file: files/doc/20200101000000004.txt (entry 4, 'a.txt')",
        "orphan file: files/other/20200101000000004.txt"}},
      {"what is no stored file at all",
       [](NetdiskFixture& f) {
         // A file directly in files/, a folder inside a category and a symbolic link are each
         // reported. The link is an orphan although its target is the stored file of entry 1.
         storeFile(f, "files/notes");
         fs::create_directories(f.root() / "files/doc/inner");
         fs::create_symlink(f.root() / "files/doc/20200101000000000.txt",
                            f.root() / "files/doc/link.txt");
       },
       {"orphan file: files/doc/link.txt", "orphan file: files/notes",
        "orphan folder: files/doc/inner"}},
      {"entries in folders, one moved into another category",
       [](NetdiskFixture& f) {
         // Catalogue folders have no counterpart on disk, so neither the nested folders nor the
         // empty one may show up as a problem. The moved entry has to be found under its new
         // category, with its file.
         auto database = store::openStore(f.database());
         const std::int64_t plans =
             catalogue::addFolder(*database, "ann", "pic", 0, "plans", "2027-01-02 10:00:00");
         const std::int64_t inner =
             catalogue::addFolder(*database, "ann", "pic", plans, "inner", "2027-01-02 10:00:00");
         catalogue::addFolder(*database, "ann", "doc", 0, "empty", "2027-01-02 10:00:00");
         const catalogue::Entry report = catalogue::entryByKey(*database, 1).value();
         catalogue::moveEntry(*database, f.root() / "files", report, "pic", inner, "report.png");
       },
       {}},
      {"stored values that are no file name",
       [](NetdiskFixture& f) {
         // A stored name that leads out of its folder is reported as bad, not looked up as a file.
         // Control characters in titles and file names are written as \x09 or \x0a, which keeps
         // each problem on one line.
         f.addEntry({.title = "up\tone", .resName = "../db.sqlite3"});
         storeFile(f, "files/doc/new\nline.txt");
       },
       {"bad stored name: 'doc/../db.sqlite3' (entry 4, 'up\\x09one')",
        "orphan file: files/doc/new\\x0aline.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case keeps changes apart and lets the entry keys start at 1 again.
    NetdiskFixture fixture(GetParam());
    addCatalogueInOrder(fixture);
    c.change(fixture);
    const StoreCheckResult result = checkStore(fixture.database(), fixture.root());
    EXPECT_EQ(result.problems, c.problems);
  }
}

TEST_P(StoreCheckTest, CountsEntriesWithAFileAndStoredFiles) {
  NetdiskFixture fixture(GetParam());
  addCatalogueInOrder(fixture);
  storeFile(fixture, "files/music/20200101000000003.mp3");
  const StoreCheckResult result = checkStore(fixture.database(), fixture.root());
  // The video-on-demand entry owns no file and is not counted; the orphan in files/music does
  // count as a file found, hence 2 and 3.
  EXPECT_EQ(result.entriesWithFile, 2U);
  EXPECT_EQ(result.filesFound, 3U);
}

TEST(SqliteStoreCheckTest, DatabaseOrFilesFolderThatCannotBeReadIsOneProblem) {
  NetdiskFixture fixture;
  addCatalogueInOrder(fixture);
  const fs::path absent = fixture.root() / "absent.sqlite3";
  EXPECT_EQ(checkStore(absent, fixture.root()).problems,
            Lines{"database: unable to open database file: " + absent.string()});

  const fs::path text = fixture.root() / "notes.txt";
  std::ofstream(text) << "these are not the pages of a database, just some text long enough";
  EXPECT_EQ(checkStore(text, fixture.root()).problems,
            Lines{"database: file is not a database: " + text.string()});

  const fs::path elsewhere = fixture.root() / "elsewhere";
  fs::create_directories(elsewhere);
  // The catalogue still holds two entries with files, yet they are not listed as missing one by
  // one: the absent folder is the single problem.
  EXPECT_EQ(checkStore(fixture.database(), elsewhere).problems,
            Lines{"files folder: " + (elsewhere / "files").string() + " is not a folder"});
}

// A restored backup is one file in rollback-journal mode; checking it must leave it so.
TEST(SqliteStoreCheckTest, ChangesNothing) {
  NetdiskFixture fixture;
  addCatalogueInOrder(fixture);
  storeFile(fixture, "files/music/20200101000000003.mp3");
  const fs::path copy = fixture.root() / "copy.sqlite3";
  store::backupDatabase(fixture.database(), copy, false);
  // SQLite records write-ahead logging in the file's header, so comparing all bytes also shows a
  // change of journal mode.
  const std::string before = contents(copy);

  EXPECT_EQ(checkStore(copy, fixture.root()).problems,
            Lines{"orphan file: files/music/20200101000000003.mp3"});
  EXPECT_EQ(contents(copy), before);
  EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
  EXPECT_TRUE(fs::exists(fixture.root() / "files/music/20200101000000003.mp3"));
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreCheckTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace server
