// The WebDAV door's tree over the catalogue: folders, the entries of one folder, the shared view
// by owner and the bytes an account uses, on each store.
#include "catalogue/Entries.h"
#include "catalogue/Folders.h"

#include "TestStores.h"
#include "store/DataSet.h"
#include "store/DatabaseLocation.h"
#include "store/Schema.h"
#include "store/Statements.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <optional>
#include <vector>

namespace catalogue {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDate = "2027-01-02 09:00:00";

// A scratch files folder and an empty store of the test's engine.
class FoldersTest : public testing_support::StoreTest {
 protected:
  ~FoldersTest() override {
    database_.reset();
    fs::remove_all(root_);
  }

  // An entry written whole, its stored file beside it unless it is a video entry; returns it
  // with its key.
  Entry add(Entry entry) {
    if (entry.size.empty() && entry.playUrl.empty()) entry.size = "1";
    if (entry.storedName.empty() && entry.playUrl.empty())
      entry.storedName = "s" + std::to_string(++stored_) + ".bin";
    if (entry.date.empty()) entry.date = kDate;
    if (entry.title.empty()) entry.title = entry.storedName;
    entry.id = database_->insertReturningKey(
        std::string(store::sql::kImportEntryNewKey) + " RETURNING FID",
        {entry.title, entry.storedName, entry.playUrl, entry.size, entry.date, entry.category,
         entry.shared ? 1 : 0, entry.owner});
    if (entry.folderId != 0)
      database_->execute("UPDATE tbFile SET FFolderID = ? WHERE FID = ?",
                         {entry.folderId, entry.id});
    if (!entry.storedName.empty()) {
      fs::create_directories(files() / entry.category);
      std::ofstream(files() / entry.category / entry.storedName) << "bytes of " << entry.title;
    }
    return entry;
  }
  std::int64_t folder(const std::string& owner, const std::string& category, std::int64_t parent,
                      const std::string& name) {
    return addFolder(*database_, owner, category, parent, name, kDate);
  }
  static std::vector<std::int64_t> keys(const std::vector<Entry>& entries) {
    std::vector<std::int64_t> ids;
    for (const Entry& entry : entries) ids.push_back(entry.id);
    return ids;
  }
  // The refusal `write` throws, or nothing.
  template <class Write>
  static std::optional<TreeRefusal::Reason> refusal(Write write) {
    try {
      write();
    } catch (const TreeRefusal& refused) {
      return refused.reason();
    }
    return std::nullopt;
  }

  fs::path files() const { return root_ / "files"; }

  static fs::path scratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "nd_folders_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    return pattern;
  }
  // A PostgreSQL store that cannot be reached gets a file, for a test skipped before it runs.
  fs::path makeStore() {
    if (GetParam() == testing_support::StoreEngine::Postgres &&
        !testing_support::storeUnavailable(GetParam())) {
      return postgres_.emplace().uri();
    }
    store::createSchema(root_ / "db.sqlite3");
    return root_ / "db.sqlite3";
  }

  fs::path root_ = scratchRoot();
  std::optional<testing_support::PostgresTestDatabase> postgres_;
  std::unique_ptr<store::Database> database_ = store::openStore(makeStore());
  int stored_ = 0;
};

TEST_P(FoldersTest, FoldersAreFoundByKeyAndByNameLetterCaseAside) {
  const auto plans = folder("Ann", "doc", 0, "Pläne");
  const auto inner = folder("Ann", "doc", plans, "2027");
  folder("Ann", "doc", 0, "archive");
  folder("Bob", "doc", 0, "bob's");
  folder("Ann", "pic", 0, "holiday");

  EXPECT_EQ(folderByKey(*database_, inner), (Folder{inner, "Ann", "doc", plans, "2027", kDate}));
  EXPECT_FALSE(folderByKey(*database_, inner + 100));
  EXPECT_EQ(folderByName(*database_, "ANN", "Doc", 0, "PLÄNE").value().id, plans);
  EXPECT_FALSE(folderByName(*database_, "ann", "doc", plans, "Pläne")) << "another place";
  EXPECT_FALSE(folderByName(*database_, "ann", "pic", 0, "Pläne")) << "another category";

  std::vector<std::string> names;
  for (const Folder& f : foldersIn(*database_, "ann", "DOC", 0)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"archive", "Pläne"}));
  EXPECT_EQ(foldersIn(*database_, "ann", "doc", plans).size(), 1u);
  EXPECT_TRUE(foldersIn(*database_, "ann", "doc", inner).empty());
}

TEST_P(FoldersTest, AddingAFolderRefusesATakenNameAndAPlaceNotTheOwners) {
  const auto plans = folder("Ann", "doc", 0, "Straße");
  const auto bobs = folder("Bob", "doc", 0, "bob's");
  const auto pictures = folder("Ann", "pic", 0, "holiday");
  using Reason = TreeRefusal::Reason;
  struct Case {
    const char* owner;
    const char* category;
    std::int64_t parent;
    const char* name;
    std::optional<Reason> expected;
  } cases[] = {
      {"ann", "DOC", 0, "STRASSE", Reason::NameTaken},
      {"Ann", "doc", plans, "Straße", std::nullopt},
      {"Ann", "doc", plans, "straße", Reason::NameTaken},
      {"Ann", "doc", bobs, "x", Reason::NoSuchPlace},
      {"Ann", "doc", pictures, "x", Reason::NoSuchPlace},
      {"Ann", "doc", plans + 100, "x", Reason::NoSuchPlace},
      {"ANN", "Doc", plans, "Sub", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal([&] { folder(c.owner, c.category, c.parent, c.name); }), c.expected)
        << c.owner << " " << c.category << " " << c.parent << " " << c.name;
  }
  EXPECT_EQ(foldersIn(*database_, "ann", "doc", plans).size(), 2u);
}

TEST_P(FoldersTest, EntriesInAFolderAreTheOwnersOfThatFolderAndCategoryOnly) {
  const auto plans = folder("Ann", "doc", 0, "plans");
  const Entry top = add({.category = "doc", .owner = "Ann"});
  const Entry upper = add({.category = "DOC", .owner = "ANN"});
  const Entry inPlans = add({.category = "doc", .owner = "Ann", .folderId = plans});
  add({.category = "doc", .owner = "Bob"});
  add({.category = "pic", .owner = "Ann"});
  const Entry video = add({.playUrl = "mms://host/v", .category = "video", .owner = "Ann"});

  EXPECT_EQ(keys(entriesIn(*database_, "ann", "Doc", 0)),
            (std::vector<std::int64_t>{top.id, upper.id}));
  EXPECT_EQ(entriesIn(*database_, "ann", "doc", plans), std::vector<Entry>{inPlans})
      << "every field, the folder's key included";
  EXPECT_EQ(entriesIn(*database_, "Ann", "video", 0), std::vector<Entry>{video});
  EXPECT_TRUE(entriesIn(*database_, "Bob", "doc", plans).empty());
  EXPECT_EQ(entryByKey(*database_, inPlans.id), inPlans);
}

TEST_P(FoldersTest, TheSharedViewHasOneOwnerForEachNameLetterCaseAside) {
  database_->execute(store::sql::kAddAccount, {"Ann", "x"});
  const auto plans = folder("Ann", "pic", 0, "plans");
  const Entry older =
      add({.date = "2027-01-01 08:00:00", .category = "pic", .shared = true, .owner = "ann"});
  const Entry inFolder = add({.date = "2027-01-01 09:00:00",
                              .category = "PIC",
                              .shared = true,
                              .owner = "Ann",
                              .folderId = plans});
  add({.category = "pic", .owner = "Ann"});
  add({.category = "pic", .shared = true, .owner = "zed"});
  add({.category = "pic", .shared = true, .owner = "Zed"});
  add({.category = "pic", .owner = "carl"});
  add({.category = "doc", .shared = true, .owner = "dora"});

  EXPECT_EQ(sharedOwners(*database_, "Pic"), (std::vector<std::string>{"Ann", "Zed"}))
      << "the account's own spelling, else the least of the entries'";
  EXPECT_EQ(sharedOwners(*database_, "doc"), (std::vector<std::string>{"dora"}));
  EXPECT_TRUE(sharedOwners(*database_, "music").empty());
  EXPECT_EQ(sharedEntriesOf(*database_, "pic", "ANN"), (std::vector<Entry>{inFolder, older}))
      << "flat, newest first, unshared ones left out";
  EXPECT_EQ(sharedEntriesOf(*database_, "pic", "zed").size(), 2u);
  EXPECT_TRUE(sharedEntriesOf(*database_, "pic", "carl").empty());
}

TEST_P(FoldersTest, UsedBytesAreTheSizesOfTheOwnersEntriesWhereverTheyLie) {
  const auto plans = folder("Ann", "doc", 0, "plans");
  add({.size = "1000", .category = "doc", .owner = "Ann"});
  add({.size = "24", .category = "music", .owner = "ANN", .folderId = 0});
  add({.size = "5", .category = "doc", .owner = "ann", .folderId = plans});
  add({.playUrl = "mms://host/v", .category = "video", .owner = "Ann"});
  add({.size = "12 bytes", .category = "doc", .owner = "Ann"});
  add({.size = "7", .category = "doc", .owner = "Bob"});
  EXPECT_EQ(usedBytesOf(*database_, "aNN"), 1029);
  EXPECT_EQ(usedBytesOf(*database_, "nobody"), 0);
}

// A file that cannot be removed puts its entry back where it lay: in its folder.
TEST_P(FoldersTest, AnEntryPutBackAfterAFailedDeleteStaysInItsFolder) {
  const auto plans = folder("ann", "doc", 0, "plans");
  const Entry entry = add({.category = "doc", .owner = "ann", .folderId = plans});
  fs::remove(files() / "doc" / entry.storedName);
  fs::create_directories(files() / "doc" / entry.storedName / "inside");

  store::DataSet list(*database_);
  list.open(ownList("doc", "ann"));
  ASSERT_EQ(list.recordCount(), 1u);
  EXPECT_EQ(currentEntry(list), entry) << "the page's list carries the folder too";
  EXPECT_EQ(deleteEntry(*database_, files(), currentEntry(list), FileAtPath::Anything).fate,
            StoredFileFate::Kept);
  EXPECT_EQ(entryByKey(*database_, entry.id), entry);
}

INSTANTIATE_TEST_SUITE_P(BothStores, FoldersTest, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace catalogue
