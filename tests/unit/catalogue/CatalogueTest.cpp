// What the catalogue promises every door: the access rule with its two letter-case rules, the
// lists as a DataSet opens them, and the order of file and row writes, a crash included.
#include "catalogue/Catalogue.h"
#include "catalogue/Entries.h"
#include "catalogue/StoredCopies.h"
#include "catalogue/StoredNames.h"

#include "TestStores.h"
#include "store/DataSet.h"
#include "store/DatabaseLocation.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace catalogue {
namespace {

namespace fs = std::filesystem;

// Each row checks all three flags at once. Owning and seeing fold letter case beyond ASCII too, as
// the Émile row shows, while changing needs the very same spelling: an entry of abc asked for by
// ABC gives owns and sees but not changes. Sharing adds sight alone, so bob sees abc's shared
// entry and still does not own or change it. The abcd row guards against a match on a mere prefix.
TEST(AccessRule, OwnsAndSeesLetterCaseAsideButChangesOnlyUnderTheExactName) {
  struct Case {
    const char* owner;
    const char* account;
    bool shared;
    Access expected;
  } cases[] = {
      {"abc", "abc", false, {.owns = true, .sees = true, .changes = true}},
      {"abc", "ABC", false, {.owns = true, .sees = true, .changes = false}},
      {"Émile", "éMILE", false, {.owns = true, .sees = true, .changes = false}},
      {"abc", "bob", false, {.owns = false, .sees = false, .changes = false}},
      {"abc", "bob", true, {.owns = false, .sees = true, .changes = false}},
      {"abc", "abc", true, {.owns = true, .sees = true, .changes = true}},
      {"abc", "abcd", false, {.owns = false, .sees = false, .changes = false}},
  };
  for (const Case& c : cases) {
    const Entry entry{.title = "a.txt", .category = "doc", .shared = c.shared, .owner = c.owner};
    EXPECT_EQ(accessOf(entry, c.account), c.expected)
        << c.owner << (c.shared ? " (shared)" : "") << " asked by " << c.account;
  }
}

// A scratch files folder and an empty store of the test's engine.
class CatalogueStoreTest : public testing_support::StoreTest {
 protected:
  // The connection must close before its folder goes, because the SQLite file lies inside root_.
  // Members are destroyed only after this body has run, so without the reset the file would be
  // deleted under an open connection.
  ~CatalogueStoreTest() override {
    database_.reset();
    fs::remove_all(root_);
  }

  // An entry of `owner` written as the importer writes one, its stored file beside it.
  Entry addEntry(const std::string& owner, const std::string& category,
                 const std::string& storedName, bool shared, const std::string& date) {
    // The title is the stored name and the size is that of the single byte written below, so a
    // test can find the entry again with findSameUpload(name, "1", owner) and take its key from
    // there.
    Entry entry{.title = storedName,
                .storedName = storedName,
                .size = "1",
                .date = date,
                .category = category,
                .shared = shared,
                .owner = owner};
    insertEntryWithNewKey(*database_, entry);
    fs::create_directories(files() / category);
    std::ofstream(files() / category / storedName) << "x";
    return entry;
  }
  // Names come back in row order, so comparing the result with a vector checks the sorting of the
  // list as well as its filter.
  std::vector<std::string> listed(const store::ListQuery& query) {
    store::DataSet list(*database_);
    list.open(query);
    std::vector<std::string> names;
    for (std::size_t row = 0; row < list.recordCount(); ++row) {
      names.push_back(list.fieldAt(row, "FResName").asText());
    }
    return names;
  }
  // The fixture does not create this folder. addEntry makes it along with the category, and a test
  // that places a copy without an earlier addEntry creates files() / "doc" itself.
  fs::path files() const { return root_ / "files"; }
  // The source is written afresh at each call, so a test can place a second copy whatever became
  // of the first source. Its text is 14 bytes long, which is the size the uploads below state.
  fs::path upload() const {
    std::ofstream(root_ / "upload") << "uploaded bytes";
    return root_ / "upload";
  }

  // mkdtemp overwrites the six X in place and creates the folder under that name, so it needs the
  // string's own writable buffer, and test processes running side by side do not share a folder.
  static fs::path scratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "nd_catalogue_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    return pattern;
  }
  // A PostgreSQL store that cannot be reached gets a file, for a test skipped before it runs.
  fs::path makeStore() {
    // The test database is kept in postgres_ so that it lives as long as the fixture, and its URI
    // is handed on as a path because openStore takes both kinds of location in one argument.
    if (GetParam() == testing_support::StoreEngine::Postgres &&
        !testing_support::storeUnavailable(GetParam())) {
      return postgres_.emplace().uri();
    }
    store::createSchema(root_ / "db.sqlite3");
    return root_ / "db.sqlite3";
  }

  // The order of these members matters. makeStore, called while database_ is initialised, reads
  // root_ and fills postgres_, so both must be constructed already; in reverse, the connection is
  // gone before the PostgreSQL test database is.
  fs::path root_ = scratchRoot();
  std::optional<testing_support::PostgresTestDatabase> postgres_;
  std::unique_ptr<store::Database> database_ = store::openStore(makeStore());
  // Taken once per test, so that a test can work out with storedName(completedAt_, ".txt") the
  // very name that PlacedCopy gives a file.
  const std::chrono::system_clock::time_point completedAt_ = std::chrono::system_clock::now();
};

TEST_P(CatalogueStoreTest, ListsAndLookUpsCompareWithoutRegardToLetterCase) {
  addEntry("abc", "doc", "1.txt", false, "2019-07-18 10:00:00");
  addEntry("ABC", "doc", "2.txt", true, "2019-07-18 11:00:00");
  addEntry("bob", "doc", "3.txt", true, "2019-07-18 12:00:00");
  addEntry("abc", "pic", "4.png", true, "2019-07-18 13:00:00");

  // Newest first: 2.txt of 11:00 stands before 1.txt of 10:00 although their owners are spelled
  // ABC and abc. The category keeps 4.png out, and the owner keeps 3.txt out.
  EXPECT_EQ(listed(ownList("DOC", "Abc")), (std::vector<std::string>{"2.txt", "1.txt"}));
  EXPECT_EQ(listed(sharedList("doc")), (std::vector<std::string>{"3.txt", "2.txt"}));
  // A repeated upload is known by title, size and owner together. The title and owner match here
  // in another letter case, while the next line differs in size alone and finds nothing.
  EXPECT_EQ(findSameUpload(*database_, "1.TXT", "1", "aBc").value().storedName, "1.txt");
  EXPECT_FALSE(findSameUpload(*database_, "1.txt", "2", "abc"));
  ASSERT_TRUE(entryOfFile(*database_, "DOC", "2.txt"));
  EXPECT_EQ(entryOfFile(*database_, "DOC", "2.txt")->owner, "ABC");
  EXPECT_FALSE(entryOfFile(*database_, "doc", "2.TXT")) << "a stored name compares exactly";
}

// What clients make for themselves is kept but not listed, whatever its letter case; a name that
// only holds such a name is listed. The count agrees with the rows, as the page's grid needs.
TEST_P(CatalogueStoreTest, ListsLeaveOutTheFilesClientsMakeForThemselves) {
  for (const char* name : {".DS_Store", "._report.txt", "THUMBS.DB", "Desktop.ini", "._"}) {
    addEntry("abc", "doc", name, true, "2019-07-18 10:00:00");
  }
  // Near misses: the special names stand in the middle or at the end, or have something after
  // them, so a test for a mere substring would wrongly drop them.
  for (const char* name : {"a.DS_Store", "x._y", ".ds_store.txt", "thumbs.db.bak"}) {
    addEntry("abc", "doc", name, true, "2019-07-18 11:00:00");
  }
  // These four share one date, so their order among themselves is not part of the promise and both
  // sides are sorted before they are compared.
  const std::vector<std::string> kept = {"x._y", "thumbs.db.bak", "a.DS_Store", ".ds_store.txt"};
  auto sorted = [](std::vector<std::string> names) {
    std::ranges::sort(names);
    return names;
  };
  EXPECT_EQ(sorted(listed(ownList("doc", "abc"))), sorted(kept));
  EXPECT_EQ(sorted(listed(sharedList("doc"))), sorted(kept));
  // The five names left out and the four listed make 9: the filter belongs to the lists and not to
  // this count.
  EXPECT_EQ(countEntriesOf(*database_, "abc"), 9) << "they are entries all the same";
  EXPECT_TRUE(isClientLitter("._x") && isClientLitter(".DS_STORE") && !isClientLitter("a._x"));
}

// The copy is placed before its entry is written: a process that dies between the two leaves a
// stored file that no entry names, which nothing lists or serves.
TEST_P(CatalogueStoreTest, ACrashAfterPlacingTheCopyLeavesNoEntry) {
  const fs::path source = upload();
  fs::create_directories(files() / "doc");
  // The child only places the file and leaves, and its exit status tells the parent whether the
  // placing worked. Leaving by _exit also keeps the child from going on with the rest of the test
  // run.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    auto copy = PlacedCopy::place(files(), source, "doc", ".txt", completedAt_);
    _exit(copy ? 0 : 1);  // no destructor runs, as in a crash
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string name = storedName(completedAt_, ".txt");
  EXPECT_TRUE(fs::exists(files() / "doc" / name)) << "the copy outlives the crash";
  EXPECT_FALSE(entryOfFile(*database_, "doc", name));
  EXPECT_TRUE(listed(ownList("doc", "ann")).empty());
}

TEST_P(CatalogueStoreTest, ACopyWhoseEntryIsNotWrittenGoesAgain) {
  fs::create_directories(files() / "doc");
  // This takes the name that completedAt_ would give, as a file left by an earlier crash does.
  // Placing must step past it and not overwrite it.
  std::ofstream(files() / "doc" / storedName(completedAt_, ".txt")) << "left over";
  auto copy = PlacedCopy::place(files(), upload(), "doc", ".txt", completedAt_);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->storedName(), storedName(completedAt_ + std::chrono::milliseconds(1), ".txt"))
      << "a taken name moves the copy to the next millisecond";
  // The path is read now because the copy is moved into addUpload below and must not be asked
  // afterwards.
  const fs::path placed = copy->path();

  // This list is never opened, which makes the row write fail after the file is already in place.
  // The copy handed over must then take its file away again, so neither a file nor an entry stays
  // behind.
  store::DataSet closedList(*database_);
  const Upload entry{.title = "a.txt",
                     .size = "14",
                     .category = "doc",
                     .owner = "ann",
                     .date = "2019-07-18 10:00:00"};
  EXPECT_THROW(addUpload(closedList, std::move(*copy), entry), store::StoreError);
  EXPECT_FALSE(fs::exists(placed));
  EXPECT_FALSE(findSameUpload(*database_, "a.txt", "14", "ann"));
}

TEST_P(CatalogueStoreTest, ReplacingPointsTheEntryAtTheNewCopyAndOnlyThenRemovesTheOld) {
  addEntry("ann", "doc", "old.txt", false, "2019-07-18 10:00:00");
  // The entry as it stands before the replacement carries the key of the row to change and the old
  // stored name, whose file has to go once the row names the new one.
  const auto replaced = findSameUpload(*database_, "old.txt", "1", "ann").value();
  auto copy = PlacedCopy::place(files(), upload(), "doc", ".txt", completedAt_);
  ASSERT_TRUE(copy);
  const std::string name = copy->storedName();
  const Upload entry{.title = "old.txt",
                     .size = "14",
                     .category = "doc",
                     .owner = "ann",
                     .date = "2019-07-18 11:00:00"};
  ASSERT_TRUE(replaceUpload(*database_, std::move(*copy), entry, replaced));
  EXPECT_EQ(entryByKey(*database_, replaced.id).value().storedName, name);
  EXPECT_TRUE(fs::exists(files() / "doc" / name));
  EXPECT_FALSE(fs::exists(files() / "doc" / "old.txt"));

  // An entry deleted meanwhile: nothing names the new copy, so it goes.
  database_->execute("DELETE FROM tbFile");
  // The first new copy still lies under the name of completedAt_, since only rows were deleted, so
  // this one moves on to a later millisecond and its path is its own.
  auto another = PlacedCopy::place(files(), upload(), "doc", ".txt", completedAt_);
  ASSERT_TRUE(another);
  const fs::path placed = another->path();
  EXPECT_FALSE(replaceUpload(*database_, std::move(*another), entry, replaced));
  EXPECT_FALSE(fs::exists(placed));
}

TEST_P(CatalogueStoreTest, DeletingRemovesTheRowBeforeTheFile) {
  addEntry("ann", "doc", "1.txt", false, "2019-07-18 10:00:00");
  const auto id = findSameUpload(*database_, "1.txt", "1", "ann").value().id;
  const Entry entry = entryByKey(*database_, id).value();
  bool fileThereWhenTheRowWent = false;
  // The callback takes the place of the usual row removal and looks at the disk at that moment. If
  // the file went first, a crash in between would leave an entry without its file.
  const FileRemoval removal = deleteEntry(*database_, files(), entry, FileAtPath::OnlyAFile, [&] {
    fileThereWhenTheRowWent = fs::exists(files() / "doc" / "1.txt");
    database_->execute("DELETE FROM tbFile WHERE FID = ?", {id});
  });
  EXPECT_TRUE(fileThereWhenTheRowWent);
  EXPECT_EQ(removal.fate, StoredFileFate::Removed);
  EXPECT_FALSE(fs::exists(files() / "doc" / "1.txt"));
  EXPECT_FALSE(entryByKey(*database_, id));

  const Entry video{.id = 99, .title = "v", .playUrl = "mms://h/v", .category = "video"};
  insertEntry(*database_, video);
  // With no stored name there is no file to remove, so the fate is None. No callback is given
  // here, and deleteEntry removes the row by itself.
  EXPECT_EQ(deleteEntry(*database_, files(), video, FileAtPath::Anything).fate,
            StoredFileFate::None);
  EXPECT_FALSE(entryByKey(*database_, 99));
}

// A folder in a stored file's place: no file to the page, which deletes the entry and leaves the
// folder; to the operator's commands a file that cannot be removed, so the entry is put back.
TEST_P(CatalogueStoreTest, AFileThatCannotBeRemovedPutsTheEntryBackAsItWas) {
  addEntry("ann", "doc", "1.txt", true, "2019-07-18 10:00:00");
  fs::remove(files() / "doc" / "1.txt");
  // The folder inside keeps this one from being empty, and a plain remove fails on a folder that
  // is not empty. That gives a failure on demand without touching permissions.
  fs::create_directories(files() / "doc" / "1.txt" / "inside");
  const Entry entry =
      entryByKey(*database_, findSameUpload(*database_, "1.txt", "1", "ann")->id).value();

  const FileRemoval removal = deleteEntry(*database_, files(), entry, FileAtPath::Anything);
  EXPECT_EQ(removal.fate, StoredFileFate::Kept);
  EXPECT_TRUE(removal.error);
  EXPECT_EQ(entryByKey(*database_, entry.id), entry) << "under its own key, every field as it was";

  // The same entry and the same folder under the other rule: what is not a file counts as missing,
  // so the row goes for good and the folder stays.
  EXPECT_EQ(deleteEntry(*database_, files(), entry, FileAtPath::OnlyAFile).fate,
            StoredFileFate::Missing);
  EXPECT_FALSE(entryByKey(*database_, entry.id));
  EXPECT_TRUE(fs::is_directory(files() / "doc" / "1.txt"));
}

// Runs each TEST_P above once per engine, with the engine's name in the test's name. The access
// rule needs no store and runs once as a plain TEST.
INSTANTIATE_TEST_SUITE_P(BothStores, CatalogueStoreTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace catalogue
