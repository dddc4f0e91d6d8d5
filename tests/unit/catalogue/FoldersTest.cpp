// The WebDAV door's tree over the catalogue: folders, the entries of one folder, the shared view
// by owner and the bytes an account uses, on each store.
#include "catalogue/Entries.h"
#include "catalogue/Folders.h"

#include "TestStores.h"
#include "store/DataSet.h"
#include "store/DatabaseLocation.h"
#include "store/DavStatements.h"
#include "store/Schema.h"
#include "store/Statements.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace catalogue {
namespace {

namespace fs = std::filesystem;

// One fixed date for folders and for entries whose date does not matter, so whole Folder and Entry
// values can be compared field by field.
constexpr const char* kDate = "2027-01-02 09:00:00";

// A connection that ends the process, as a crash would, when a statement comes (or once it has
// run): the steps done by then are all that a crash there leaves.
class CrashingDatabase : public store::Database {
 public:
  // The statement is compared as whole text, so a test has to pass exactly what the catalogue
  // sends: one of the store::sql constants, or COMMIT. The flag chooses whether the process ends
  // before the statement or after it.
  CrashingDatabase(std::unique_ptr<store::Database> inner, std::string statement, bool after)
      : inner_(std::move(inner)), statement_(std::move(statement)), after_(after) {}

  // Calls that do not run a statement given as text go straight to the inner connection. The four
  // that do go through around, so a crash can be set at any of them.
  void open() override { inner_->open(); }
  bool isOpen() const override { return inner_->isOpen(); }
  bool inTransaction() const override { return inner_->inTransaction(); }
  void verifyWritable() override { inner_->verifyWritable(); }
  store::Rows query(std::string_view sql, const store::Params& params) override {
    return around(sql, [&] { return inner_->query(sql, params); });
  }
  std::vector<std::int64_t> queryIntegers(std::string_view sql,
                                          const store::Params& params) override {
    return around(sql, [&] { return inner_->queryIntegers(sql, params); });
  }
  std::int64_t execute(std::string_view sql, const store::Params& params) override {
    return around(sql, [&] { return inner_->execute(sql, params); });
  }
  std::int64_t insertReturningKey(std::string_view sql, const store::Params& params) override {
    return around(sql, [&] { return inner_->insertReturningKey(sql, params); });
  }
  void followExplicitKeys(std::string_view table, std::string_view column) override {
    inner_->followExplicitKeys(table, column);
  }
  const store::ListSqlWriter& listWriter() const override { return inner_->listWriter(); }

 private:
  // The trailing return type lets one wrapper serve rows, integers, counts and keys alike. _exit
  // runs no destructors, so neither a rollback nor the clean-up of a placed copy softens the
  // crash, and status 0 tells the parent that the chosen point was reached.
  template <class Run>
  auto around(std::string_view sql, Run run) -> decltype(run()) {
    // Ending here means the statement had no effect. With COMMIT as the statement, the transaction
    // is still open when the connection dies, and the store drops its changes.
    if (sql == statement_ && !after_) _exit(0);
    auto result = run();
    // Only the after case gets this far with a matching statement, since the other one has ended
    // above. The statement has taken effect, but its caller never hears of it.
    if (sql == statement_) _exit(0);
    return result;
  }

  std::unique_ptr<store::Database> inner_;
  std::string statement_;
  bool after_;
};

// A scratch files folder and an empty store of the test's engine.
class FoldersTest : public testing_support::StoreTest {
 protected:
  // The SQLite file lies in root_, so the connection is closed here and not left to the members'
  // own destruction, which comes after the folder is removed.
  ~FoldersTest() override {
    database_.reset();
    fs::remove_all(root_);
  }

  // An entry written whole, its stored file beside it unless it is a video entry; returns it
  // with its key.
  Entry add(Entry entry) {
    // The defaults build on each other in this order, as the title falls back to the stored name.
    // For example, add({.category = "doc"}) as the first call gives size 1, stored name s1.bin,
    // title s1.bin and kDate. An entry with a play URL keeps its empty size and stored name, which
    // marks it as having no file.
    if (entry.size.empty() && entry.playUrl.empty()) entry.size = "1";
    if (entry.storedName.empty() && entry.playUrl.empty())
      entry.storedName = "s" + std::to_string(++stored_) + ".bin";
    if (entry.date.empty()) entry.date = kDate;
    if (entry.title.empty()) entry.title = entry.storedName;
    // The returned key goes into the entry, so a test can compare what it gets here with what the
    // catalogue later reads under that key.
    entry.id = database_->insertReturningKey(
        std::string(store::sql::kImportEntryNewKey) + " RETURNING FID",
        {entry.title, entry.storedName, entry.playUrl, entry.size, entry.date, entry.category,
         entry.shared ? 1 : 0, entry.owner});
    // The insert has no value for a folder, so an entry meant for one is written at the top of its
    // category first and then put into its folder.
    if (entry.folderId != 0)
      database_->execute("UPDATE tbFile SET FFolderID = ? WHERE FID = ?",
                         {entry.folderId, entry.id});
    if (!entry.storedName.empty()) {
      fs::create_directories(files() / entry.category);
      // The text names the title the entry had when it was added. After moves, renames and copies
      // a test can thus tell whose bytes a stored file holds; the size field is independent of
      // this text.
      std::ofstream(files() / entry.category / entry.storedName) << "bytes of " << entry.title;
    }
    return entry;
  }
  // A refusal passes through as a TreeRefusal, so this serves both to set up a tree and, wrapped
  // in refusal(), to test what addFolder turns down.
  std::int64_t folder(const std::string& owner, const std::string& category, std::int64_t parent,
                      const std::string& name) {
    return addFolder(*database_, owner, category, parent, name, kDate);
  }
  static std::vector<std::int64_t> keys(const std::vector<Entry>& entries) {
    std::vector<std::int64_t> ids;
    ids.reserve(entries.size());
    for (const Entry& entry : entries) ids.push_back(entry.id);
    return ids;
  }
  // The refusal `write` throws, or nothing.
  template <class Write>
  static std::optional<TreeRefusal::Reason> refusal(Write write) {
    // Only a TreeRefusal is turned into a value. Any other exception goes on to the test and fails
    // it, so an empty result means that the write went through.
    try {
      write();
    } catch (const TreeRefusal& refused) {
      return refused.reason();
    }
    return std::nullopt;
  }

  fs::path files() const { return root_ / "files"; }
  // A file that cannot be opened reads as an empty string here, so snapshot() checks that the file
  // exists before it asks for the content.
  std::string contentOf(const std::string& category, const std::string& storedName) const {
    std::ifstream in(files() / category / storedName);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Only the key of the argument is used, so Entry{.id = id} is enough. An entry that is gone
  // makes value() throw, which fails the test at that place.
  Entry reread(const Entry& entry) { return entryByKey(*database_, entry.id).value(); }
  Folder reread(std::int64_t folderId) { return folderByKey(*database_, folderId).value(); }

  // What the store and the files folder hold: every entry with its file's content (or
  // "missing"), every folder, and the stored files that no entry names.
  struct Snapshot {
    // Pairs of the whole entry and its file's content, in the order of the keys, so two snapshots
    // of an unchanged store compare equal.
    std::vector<std::pair<Entry, std::string>> entries;
    std::vector<std::vector<store::Value>> folders;
    std::set<fs::path> orphans;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot snapshot() {
    Snapshot now;
    std::set<fs::path> named;
    // Only the keys come from this query. The entries themselves are read through entryByKey, so a
    // snapshot holds what the catalogue makes of each row, its folder included.
    for (const auto& row : database_->query("SELECT FID FROM tbFile ORDER BY FID").rows) {
      const Entry entry = entryByKey(*database_, row[0].asInt()).value();
      const fs::path path = files() / entry.category / entry.storedName;
      // Without the test for an empty name, a video entry's path would be that of its category
      // folder. A folder in a file's place is not a regular file and so counts as missing.
      const bool there = !entry.storedName.empty() && fs::is_regular_file(path);
      if (there) named.insert(path);
      // There are three outcomes: an empty text for an entry that has no stored file by its
      // nature, the content where the file is there, and the word missing where a named file is
      // not.
      now.entries.emplace_back(entry, entry.storedName.empty() ? ""
                                      : there ? contentOf(entry.category, entry.storedName)
                                              : "missing");
    }
    // The folders' date is not among these columns, so a snapshot does not notice a change of it.
    now.folders = database_
                      ->query(
                          "SELECT FFolderID, FOwner, FType, FParentID, FName FROM tbFolder "
                          "ORDER BY FFolderID")
                      .rows;
    // The files folder comes into being with the first stored file, and the iterator would throw
    // on a path that does not exist. Empty category folders are not counted, so a refused move may
    // leave one without changing the snapshot.
    if (fs::exists(files())) {
      for (const auto& file : fs::recursive_directory_iterator(files())) {
        if (file.is_regular_file() && !named.contains(file.path())) now.orphans.insert(file.path());
      }
    }
    return now;
  }
  // Looks for the very word that snapshot() writes. Video entries carry an empty text instead and
  // pass.
  static bool noEntryWithoutItsFile(const Snapshot& snapshot) {
    for (const auto& [entry, content] : snapshot.entries) {
      if (content == "missing") return false;
    }
    return true;
  }

  // Runs `write` in a child process on a connection of its own that ends the process at
  // `statement` (before it runs, or once it has run when `after`).
  void crashDuring(const std::string& statement, bool after,
                   const std::function<void(store::Database&)>& write) {
    // The ASSERT macros return from the function they stand in, which is why this one returns
    // void. The parent waits for the child to end, so whatever the test reads next is what the
    // crash left.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // The child opens a second connection from location_, and that is the one whose death ends
      // an open transaction. The parent's own connection lives on to inspect the result.
      CrashingDatabase crashing(store::openStore(location_), statement, after);
      try {
        write(crashing);
      } catch (...) {
        // An exception must not leave the child's branch, or the forked process would go on with
        // the tests as a second copy of the parent. A status of its own keeps a failed write apart
        // from the crash that was wanted.
        _exit(2);
      }
      _exit(3);  // the statement never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: the write threw; 3: it never ran " << statement;
  }

  // mkdtemp fills in the six X within the string and creates the folder, so each fixture starts
  // from a folder of its own.
  static fs::path scratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "nd_folders_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    return pattern;
  }
  // A PostgreSQL store that cannot be reached gets a file, for a test skipped before it runs.
  fs::path makeStore() {
    // The URI of the PostgreSQL database takes the place of a file path, and openStore accepts
    // either. Keeping the database object in postgres_ keeps the database there for the whole
    // test.
    if (GetParam() == testing_support::StoreEngine::Postgres &&
        !testing_support::storeUnavailable(GetParam())) {
      return postgres_.emplace().uri();
    }
    store::createSchema(root_ / "db.sqlite3");
    return root_ / "db.sqlite3";
  }

  // The members are initialised in this order because makeStore needs root_ and postgres_. The
  // location is kept, not just used once, so that crashDuring can open the same store a second
  // time.
  fs::path root_ = scratchRoot();
  std::optional<testing_support::PostgresTestDatabase> postgres_;
  fs::path location_ = makeStore();
  std::unique_ptr<store::Database> database_ = store::openStore(location_);
  // Counts the stored names handed out by add, so two entries of one test do not get the same
  // default name.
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
  // Owner, category and name all differ in letter case from what was stored, and the name does so
  // outside ASCII as well. The next two lines give the right name in the wrong parent and in the
  // wrong category.
  EXPECT_EQ(folderByName(*database_, "ANN", "Doc", 0, "PLÄNE").value().id, plans);
  EXPECT_FALSE(folderByName(*database_, "ann", "doc", plans, "Pläne")) << "another place";
  EXPECT_FALSE(folderByName(*database_, "ann", "pic", 0, "Pläne")) << "another category";

  std::vector<std::string> names;
  for (const Folder& f : foldersIn(*database_, "ann", "DOC", 0)) names.push_back(f.name);
  // The names are sorted letter case aside. By bytes the capital P would come before the small a,
  // and Pläne would be first.
  EXPECT_EQ(names, (std::vector<std::string>{"archive", "Pläne"}));
  // Only direct children count: 2027 lies in plans, and nothing lies in 2027.
  EXPECT_EQ(foldersIn(*database_, "ann", "doc", plans).size(), 1u);
  EXPECT_TRUE(foldersIn(*database_, "ann", "doc", inner).empty());
}

TEST_P(FoldersTest, AddingAFolderRefusesATakenNameAndAPlaceNotTheOwners) {
  // The ß tests folding that changes a name's length: Straße and STRASSE are one name, so the
  // first row of the table is refused.
  const auto plans = folder("Ann", "doc", 0, "Straße");
  const auto bobs = folder("Bob", "doc", 0, "bob's");
  const auto pictures = folder("Ann", "pic", 0, "holiday");
  using Reason = TreeRefusal::Reason;
  // The rows run in order and build on each other. The second adds Straße inside the first folder,
  // where it is free although its parent bears the same name, and this is what makes straße in the
  // third row taken. A parent of another owner, of another category or with an unknown key gives
  // the same reason, NoSuchPlace.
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
  // Two rows were accepted inside this folder, Straße and Sub, and the refused ones have left
  // nothing there.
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

  // Of the six entries, two remain: the one in plans, Bob's, the picture and the video drop out,
  // while DOC and ANN match letter case aside.
  EXPECT_EQ(keys(entriesIn(*database_, "ann", "Doc", 0)),
            (std::vector<std::int64_t>{top.id, upper.id}));
  EXPECT_EQ(entriesIn(*database_, "ann", "doc", plans), std::vector<Entry>{inPlans})
      << "every field, the folder's key included";
  EXPECT_EQ(entriesIn(*database_, "Ann", "video", 0), std::vector<Entry>{video});
  // The folder's key alone does not open it: the entry in plans is Ann's, so asking for Bob's
  // gives nothing.
  EXPECT_TRUE(entriesIn(*database_, "Bob", "doc", plans).empty());
  EXPECT_EQ(entryByKey(*database_, inPlans.id), inPlans);

  const Entry twin = add({.title = "Straße.txt", .category = "doc", .owner = "ann"});
  add({.title = "Straße.txt", .category = "doc", .owner = "ann", .folderId = plans});
  add({.title = "Straße.txt", .category = "doc", .owner = "bob"});
  const Entry other = add({.title = "STRASSE.TXT", .category = "DOC", .owner = "ANN"});
  // Two entries in one place may have the same title letter case aside, so the answer is a list.
  // The twin in plans and the one of bob have that title too and are left out by place and by
  // owner.
  EXPECT_EQ(entriesTitled(*database_, "Ann", "doc", 0, "strasse.txt"),
            (std::vector<Entry>{twin, other}));
  EXPECT_TRUE(entriesTitled(*database_, "Ann", "pic", 0, "Straße.txt").empty());
}

TEST_P(FoldersTest, TheSharedViewHasOneOwnerForEachNameLetterCaseAside) {
  // Ann gets an account here, while zed and Zed exist only as owners of entries. This lets the
  // next checks tell the two sources of a spelling apart.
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

  // Ann's entries are spelled ann and Ann, and the account decides for Ann. With no account for
  // zed, the least spelling wins, and Z sorts before z. carl has shared nothing and dora only in
  // another category, so neither appears.
  EXPECT_EQ(sharedOwners(*database_, "Pic"), (std::vector<std::string>{"Ann", "Zed"}))
      << "the account's own spelling, else the least of the entries'";
  EXPECT_EQ(sharedOwners(*database_, "doc"), (std::vector<std::string>{"dora"}));
  EXPECT_TRUE(sharedOwners(*database_, "music").empty());
  // The entry of 09:00 stands before that of 08:00 although it lies in a folder, since the shared
  // view does not divide an owner's entries by folder.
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
  // 1000 + 24 + 5 = 1029, across categories, folders and spellings of the owner. The video has no
  // size, and "12 bytes" is not a plain number and adds nothing, not even 12. Bob's 7 is not
  // counted.
  EXPECT_EQ(usedBytesOf(*database_, "aNN"), 1029);
  EXPECT_EQ(usedBytesOf(*database_, "nobody"), 0);
}

// A file that cannot be removed puts its entry back where it lay: in its folder.
TEST_P(FoldersTest, AnEntryPutBackAfterAFailedDeleteStaysInItsFolder) {
  const auto plans = folder("ann", "doc", 0, "plans");
  const Entry entry = add({.category = "doc", .owner = "ann", .folderId = plans});
  fs::remove(files() / "doc" / entry.storedName);
  // A folder that is not empty stands where the file was, so the removal fails and the row has to
  // be written again.
  fs::create_directories(files() / "doc" / entry.storedName / "inside");

  // The entry is taken from the page's list on purpose: what deleteEntry puts back is what it was
  // given, so a list without the folder's key would bring the entry back at the top of its
  // category.
  store::DataSet list(*database_);
  list.open(ownList("doc", "ann"));
  ASSERT_EQ(list.recordCount(), 1u);
  EXPECT_EQ(currentEntry(list), entry) << "the page's list carries the folder too";
  EXPECT_EQ(deleteEntry(*database_, files(), currentEntry(list), FileAtPath::Anything).fate,
            StoredFileFate::Kept);
  EXPECT_EQ(entryByKey(*database_, entry.id), entry);
}

TEST_P(FoldersTest, MovingAFolderInItsCategoryTakesWhatLiesInIt) {
  const auto plans = folder("ann", "doc", 0, "plans");
  const auto inner = folder("ann", "doc", plans, "inner");
  const auto archive = folder("ann", "doc", 0, "archive");
  const Entry deep = add({.category = "doc", .owner = "ann", .folderId = inner});

  // Only the row of plans gets a new parent and name. The inner folder goes on naming plans as its
  // parent and the entry goes on naming inner, so both come along without being touched.
  moveFolder(*database_, files(), reread(plans), "doc", archive, "Old plans");
  EXPECT_EQ(reread(plans).parentId, archive);
  EXPECT_EQ(reread(plans).name, "Old plans");
  EXPECT_EQ(reread(inner).parentId, plans);
  EXPECT_EQ(entriesIn(*database_, "ann", "doc", inner), std::vector<Entry>{deep});
  // The entry lies two levels further down, by way of plans and inner, so this shows that the walk
  // covers the whole tree and not just the direct children.
  EXPECT_EQ(keys(entriesBelow(*database_, archive)), std::vector<std::int64_t>{deep.id});
  // Moves the folder back to the top under its first name in capitals. The two folders counted
  // there are PLANS and archive.
  moveFolder(*database_, files(), reread(plans), "doc", 0, "PLANS");
  EXPECT_EQ(foldersIn(*database_, "ann", "doc", 0).size(), 2u);
}

// Every refusal leaves the store and the files as they were.
TEST_P(FoldersTest, WritesOfTheTreeAreRefusedWithTheirReasonAndChangeNothing) {
  const auto plans = folder("ann", "doc", 0, "plans");
  const auto inner = folder("ann", "doc", plans, "inner");
  const auto archive = folder("ann", "doc", 0, "archive");
  const auto bobs = folder("bob", "doc", 0, "bob's");
  const auto pictures = folder("ann", "pic", 0, "pictures");
  const auto films = folder("ann", "video", 0, "films");
  const Entry report = add({.category = "doc", .owner = "ann", .folderId = plans});
  const Entry video =
      add({.playUrl = "mms://host/v", .category = "video", .owner = "ann", .folderId = films});
  // `report` as read before its upload was replaced, the old file still there.
  database_->execute("UPDATE tbFile SET FResName = 'elsewhere.bin' WHERE FID = ?", {report.id});
  // The new stored name gets a file too, so the entry is complete before the refusals start. The
  // old file is named by no entry now and is part of the orphans in the snapshot taken next.
  fs::copy_file(files() / "doc" / report.storedName, files() / "doc" / "elsewhere.bin");
  const Snapshot before = snapshot();

  using Reason = TreeRefusal::Reason;
  // The writes are kept as functions, so each one, with its reread, runs when the loop comes to it
  // and not while the table is built.
  struct Case {
    const char* what;
    std::function<void()> write;
    Reason expected;
  } cases[] = {
      {"folder into itself",
       [&] { moveFolder(*database_, files(), reread(plans), "doc", plans, "x"); },
       Reason::IntoItself},
      {"folder into its child",
       [&] { moveFolder(*database_, files(), reread(plans), "doc", inner, "x"); },
       Reason::IntoItself},
      {"folder copied into its child",
       [&] { copyFolderTree(*database_, files(), reread(plans), "doc", inner, "x", kDate); },
       Reason::IntoItself},
      {"folder onto a taken name",
       [&] { moveFolder(*database_, files(), reread(inner), "doc", 0, "ARCHIVE"); },
       Reason::NameTaken},
      {"folder across categories onto a taken name, its copies placed",
       [&] { moveFolder(*database_, files(), reread(plans), "pic", 0, "PICTURES"); },
       Reason::NameTaken},
      {"folder copied onto a taken name",
       [&] { copyFolderTree(*database_, files(), reread(inner), "doc", 0, "Plans", kDate); },
       Reason::NameTaken},
      {"folder into another's",
       [&] { moveFolder(*database_, files(), reread(plans), "doc", bobs, "x"); },
       Reason::NoSuchPlace},
      {"folder into another category's folder",
       [&] { moveFolder(*database_, files(), reread(plans), "doc", pictures, "x"); },
       Reason::NoSuchPlace},
      {"folder that is not there",
       [&] {
         // Built by hand, because reread would throw for a folder that does not exist. The write
         // itself has to find out that the key names nothing.
         moveFolder(*database_, files(), Folder{.id = 999, .owner = "ann", .category = "doc"},
                    "doc", 0, "x");
       },
       Reason::Gone},
      {"video folder out of video",
       [&] { moveFolder(*database_, files(), reread(films), "doc", 0, "films"); },
       Reason::VideoOutsideVideo},
      {"video folder copied out of video",
       [&] { copyFolderTree(*database_, files(), reread(films), "doc", 0, "films", kDate); },
       Reason::VideoOutsideVideo},
      {"video entry out of video", [&] { moveEntry(*database_, files(), video, "doc", 0, "v"); },
       Reason::VideoOutsideVideo},
      {"video entry copied out of video",
       [&] { copyEntry(*database_, files(), video, "doc", 0, "v", "ann", kDate); },
       Reason::VideoOutsideVideo},
      {"entry into another's folder",
       [&] { moveEntry(*database_, files(), reread(report), "doc", bobs, "r"); },
       Reason::NoSuchPlace},
      {"entry into another category's folder, moving it there",
       [&] { moveEntry(*database_, files(), reread(report), "doc", pictures, "r"); },
       Reason::NoSuchPlace},
      {"entry across into a folder not of that category",
       [&] { moveEntry(*database_, files(), reread(report), "pic", archive, "r"); },
       Reason::NoSuchPlace},
      {"entry copied into another's folder",
       [&] { copyEntry(*database_, files(), reread(report), "doc", bobs, "r", "ann", kDate); },
       Reason::NoSuchPlace},
      {"entry changed since it was read",
       [&] { moveEntry(*database_, files(), report, "doc", 0, "r"); }, Reason::Gone},
      {"entry changed since it was read, across",
       [&] { moveEntry(*database_, files(), report, "pic", 0, "r"); }, Reason::Gone},
  };
  // Comparing after each case names the culprit if something changed. The snapshot covers stored
  // files that no entry names, so a copy placed for a move across categories has to be gone again
  // after the refusal.
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.write), c.expected) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
  // This copy is placed first and refused later: its file already lies in doc when addUploadIn
  // finds that the folder is Bob's. Its path is noted before the copy is moved away.
  std::error_code error;
  auto copy = PlacedCopy::placeStored(files(), "doc", "elsewhere.bin", "doc",
                                      std::chrono::system_clock::now(), error);
  ASSERT_TRUE(copy);
  const fs::path placed = copy->path();
  EXPECT_EQ(refusal([&] {
              addUploadIn(
                  *database_, std::move(*copy),
                  {.title = "u", .size = "1", .category = "doc", .owner = "ann", .date = kDate},
                  bobs);
            }),
            Reason::NoSuchPlace);
  EXPECT_FALSE(fs::exists(placed)) << "the refused upload's copy goes";
  EXPECT_EQ(snapshot(), before);
}

TEST_P(FoldersTest, MovingAFolderAcrossCategoriesMovesEveryEntryAndItsFile) {
  const auto plans = folder("ann", "doc", 0, "plans");
  const auto inner = folder("ann", "doc", plans, "inner");
  const auto albums = folder("ann", "pic", 0, "albums");
  const Entry top = add({.title = "a.png", .category = "doc", .owner = "ann", .folderId = plans});
  const Entry deep = add({.title = "b.png", .category = "doc", .owner = "ann", .folderId = inner});
  const Entry outside = add({.category = "doc", .owner = "ann"});
  // The property hangs on the folder: the first value is an entry's key, 0 here, and the second is
  // the folder's. It is looked up again after the move.
  database_->execute(store::sql::kSetDavProperty, {0, inner, "urn:x", "colour", "<c/>"});
  // A file of the new category that has the moved entry's stored name stays whose it is.
  fs::create_directories(files() / "pic");
  // Occupies the stored name of deep in the new category, so the move has to choose another name
  // for that file, while the name of top is free and can stay.
  std::ofstream(files() / "pic" / deep.storedName) << "another's";

  // Parent, name and category change in one call. The category has to change on inner and on both
  // entries as well, since an entry's category also says in which folder its file lies.
  moveFolder(*database_, files(), reread(plans), "pic", albums, "Plans");
  const Folder moved = reread(plans);
  EXPECT_EQ(moved.category, "pic");
  EXPECT_EQ(moved.parentId, albums);
  EXPECT_EQ(reread(inner).category, "pic");
  EXPECT_EQ(reread(inner).parentId, plans);
  const Entry topNow = reread(top);
  const Entry deepNow = reread(deep);
  EXPECT_EQ(topNow.category, "pic");
  // Stored names are unique within a category folder and not over all of them, so a move changes a
  // name only where the new folder has it already. The content is checked under both names to show
  // that no file was overwritten.
  EXPECT_EQ(topNow.storedName, top.storedName) << "a free stored name is kept";
  EXPECT_NE(deepNow.storedName, deep.storedName);
  EXPECT_EQ(contentOf("pic", topNow.storedName), "bytes of a.png");
  EXPECT_EQ(contentOf("pic", deepNow.storedName), "bytes of b.png");
  EXPECT_EQ(contentOf("pic", deep.storedName), "another's");
  EXPECT_FALSE(fs::exists(files() / "doc" / top.storedName));
  EXPECT_FALSE(fs::exists(files() / "doc" / deep.storedName));
  EXPECT_EQ(reread(outside), outside);
  EXPECT_EQ(entriesIn(*database_, "ann", "pic", inner), std::vector<Entry>{deepNow});
  // The folder keeps its key when it changes category, so what is stored under that key is still
  // found.
  EXPECT_EQ(database_->query(store::sql::kDavProperties, {0, inner}).rows.size(), 1u);

  store::DataSet list(*database_);
  list.open(ownList("pic", "ann"));
  EXPECT_EQ(list.recordCount(), 2u) << "the page lists them in their new category";
  EXPECT_TRUE(noEntryWithoutItsFile(snapshot()));
  // The one file that no entry names is the stranger put there above. The old files in doc have
  // gone and no spare copy has stayed.
  EXPECT_EQ(snapshot().orphans, (std::set<fs::path>{files() / "pic" / deep.storedName}));
}

TEST_P(FoldersTest, DeletingATreeRemovesItsRowsThenItsFiles) {
  const auto plans = folder("ann", "doc", 0, "plans");
  const auto inner = folder("ann", "doc", plans, "inner");
  // A folder without entries has to go too, which is why three folders and only two entries are
  // counted below.
  folder("ann", "doc", inner, "empty");
  const Entry a = add({.category = "doc", .owner = "ann", .folderId = plans});
  const Entry b = add({.category = "doc", .owner = "ann", .folderId = inner});
  const Entry kept = add({.category = "doc", .owner = "ann"});
  // One property on an entry and one on a folder, both within the tree. Neither may outlive its
  // owner, and the count below expects none at all.
  database_->execute(store::sql::kSetDavProperty, {b.id, 0, "urn:x", "colour", "<c/>"});
  database_->execute(store::sql::kSetDavProperty, {0, inner, "urn:x", "colour", "<c/>"});
  // A folder in a stored file's place: no file to the door's rule, left where it is.
  fs::remove(files() / "doc" / b.storedName);
  fs::create_directories(files() / "doc" / b.storedName / "inside");

  // Under this rule the folder in the place of b's file is no file, so it is neither removed nor
  // told among the kept files. The entry b still counts as removed.
  const TreeRemoval removal =
      deleteFolderTree(*database_, files(), reread(plans), FileAtPath::OnlyAFile);
  EXPECT_EQ(removal.entries, 2);
  EXPECT_EQ(removal.folders, 3);
  EXPECT_TRUE(removal.keptFiles.empty());
  EXPECT_FALSE(folderByKey(*database_, plans));
  EXPECT_FALSE(entryByKey(*database_, a.id));
  EXPECT_FALSE(fs::exists(files() / "doc" / a.storedName));
  EXPECT_TRUE(fs::is_directory(files() / "doc" / b.storedName));
  EXPECT_EQ(reread(kept), kept);
  EXPECT_EQ(database_->query("SELECT count(*) FROM tbDavProperty").rows.at(0).at(0),
            store::Value(0));
  // A folder that is gone already is no error when a tree is deleted: nothing is found under the
  // key, and the counts are zero.
  EXPECT_EQ(
      deleteFolderTree(*database_, files(), Folder{.id = plans}, FileAtPath::OnlyAFile).folders, 0);

  // A file that is there and cannot be removed is told; its entry is gone all the same.
  const auto other = folder("ann", "doc", 0, "other");
  const Entry c = add({.category = "doc", .owner = "ann", .folderId = other});
  fs::remove(files() / "doc" / c.storedName);
  fs::create_directories(files() / "doc" / c.storedName / "inside");
  // Unlike deleteEntry, which puts an entry back when its file stays, this leaves the rows deleted
  // and reports the path, so the caller can tell that something was left on the disk.
  const TreeRemoval told =
      deleteFolderTree(*database_, files(), reread(other), FileAtPath::Anything);
  ASSERT_EQ(told.keptFiles.size(), 1u);
  EXPECT_EQ(told.keptFiles[0].first, files() / "doc" / c.storedName);
  EXPECT_FALSE(entryByKey(*database_, c.id));
}

TEST_P(FoldersTest, CopyingATreeMakesNewFoldersEntriesAndStoredFiles) {
  const auto plans = folder("ann", "doc", 0, "plans");
  const auto inner = folder("ann", "doc", plans, "inner");
  const Entry a =
      add({.title = "a.txt", .category = "doc", .shared = true, .owner = "ann", .folderId = plans});
  const Entry b = add({.title = "b.txt", .category = "doc", .owner = "ann", .folderId = inner});
  const Snapshot before = snapshot();

  // The copy is made next to its original, so it needs another name. The date given here is meant
  // for the new folders and differs from kDate, which shows that the old date is not carried over.
  const CopiedTree copied = copyFolderTree(*database_, files(), reread(plans), "doc", 0, "plans 2",
                                           "2027-01-03 10:00:00");
  ASSERT_EQ(copied.folders.size(), 2u);
  ASSERT_EQ(copied.entries.size(), 2u);
  // Each pair holds the original's key and then the copy's. The folder that was copied comes first
  // and its child after it, which is why the pair at index 1 is that of inner.
  EXPECT_EQ(copied.folders[0], std::make_pair(plans, copied.folderId));
  EXPECT_EQ(reread(copied.folderId).name, "plans 2");
  const std::int64_t innerCopy = copied.folders[1].second;
  EXPECT_EQ(reread(innerCopy),
            (Folder{innerCopy, "ann", "doc", copied.folderId, "inner", "2027-01-03 10:00:00"}));
  const Entry aCopy = entryByKey(*database_, copied.entries[0].second).value();
  EXPECT_EQ(copied.entries[0].first, a.id);
  EXPECT_EQ(aCopy.title, "a.txt");
  EXPECT_FALSE(aCopy.shared) << "a copy is not shared until its owner shares it";
  EXPECT_EQ(aCopy.folderId, copied.folderId);
  // Both files lie in the same category folder, so the copy needs a stored name of its own.
  // Sharing one file would let the deletion of either entry take the bytes from the other.
  EXPECT_NE(aCopy.storedName, a.storedName);
  EXPECT_EQ(contentOf("doc", aCopy.storedName), "bytes of a.txt");
  EXPECT_EQ(entriesIn(*database_, "ann", "doc", innerCopy).at(0).title, "b.txt");

  // The copy and the original go their own ways.
  deleteFolderTree(*database_, files(), reread(copied.folderId), FileAtPath::OnlyAFile);
  // Deleting the copy brings back the first state, file contents included, so the copied entries
  // held no file of the originals.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(reread(b), b);

  // Into another category, and a video tree within video.
  const auto films = folder("ann", "video", 0, "films");
  add({.playUrl = "mms://host/v", .category = "video", .owner = "ann", .folderId = films});
  // The name plans can be used again here because names are taken per category. Two entries are
  // found below the copy, one directly in it and one in the copy of inner.
  const CopiedTree pictures =
      copyFolderTree(*database_, files(), reread(plans), "pic", 0, "plans", kDate);
  EXPECT_EQ(entriesBelow(*database_, pictures.folderId).size(), 2u);
  EXPECT_EQ(entriesBelow(*database_, pictures.folderId).at(0).category, "pic");
  // A video entry has no stored file to copy, so its copy consists of the row, with the same play
  // URL.
  const CopiedTree moreFilms =
      copyFolderTree(*database_, files(), reread(films), "video", 0, "films 2", kDate);
  EXPECT_EQ(entriesBelow(*database_, moreFilms.folderId).at(0).playUrl, "mms://host/v");
  EXPECT_TRUE(noEntryWithoutItsFile(snapshot()));
  EXPECT_TRUE(snapshot().orphans.empty());
}

TEST_P(FoldersTest, EntriesMoveAndCopyIntoFoldersAndAcrossCategories) {
  const auto plans = folder("ann", "doc", 0, "plans");
  // The folder's owner is spelled ANN and the entry's ann. They are the same owner letter case
  // aside, so the move into it further down is allowed.
  const auto albums = folder("ANN", "pic", 0, "albums");
  const Entry report = add({.title = "r.txt", .category = "doc", .shared = true, .owner = "ann"});

  // Within its category an entry moves by its row alone: place and title change, while the stored
  // name, and with it the file, stays. The shared mark stays too, unlike with a copy.
  moveEntry(*database_, files(), report, "doc", plans, "report.txt");
  Entry now = reread(report);
  EXPECT_EQ(now.folderId, plans);
  EXPECT_EQ(now.title, "report.txt");
  EXPECT_EQ(now.storedName, report.storedName);
  EXPECT_TRUE(now.shared);
  EXPECT_EQ(findSameUpload(*database_, "REPORT.TXT", "1", "ann").value().id, report.id)
      << "the title's key follows";

  // The entry is passed as it was last read. Its category tells where the file lies now, and a
  // stale one would be refused as gone.
  moveEntry(*database_, files(), now, "pic", albums, "report.png");
  now = reread(report);
  EXPECT_EQ(now.category, "pic");
  EXPECT_EQ(now.folderId, albums);
  // The file still says r.txt because its bytes were written under the first title, and neither
  // the rename nor the move alters them.
  EXPECT_EQ(contentOf("pic", now.storedName), "bytes of r.txt");
  EXPECT_FALSE(fs::exists(files() / "doc" / report.storedName));

  // Bob copies ann's shared entry into his own category: his, unshared, with a file of its own.
  const std::int64_t copyId =
      copyEntry(*database_, files(), now, "doc", 0, "from ann.png", "bob", "2027-01-03 10:00:00");
  const Entry copy = reread(Entry{.id = copyId});
  // The stored name is chosen by the copy itself, so it is taken from the result, and every other
  // field is compared with a known value. Fields not named here have to be at their defaults,
  // which covers the shared mark and the folder.
  EXPECT_EQ(copy, (Entry{.id = copyId,
                         .title = "from ann.png",
                         .storedName = copy.storedName,
                         .size = "1",
                         .date = "2027-01-03 10:00:00",
                         .category = "doc",
                         .owner = "bob"}));
  EXPECT_EQ(contentOf("doc", copy.storedName), "bytes of r.txt");
  EXPECT_EQ(reread(report), now);

  const Entry video = add({.playUrl = "mms://host/v", .category = "video", .owner = "ann"});
  const auto films = folder("ann", "video", 0, "films");
  // A video entry may move as long as it stays within video, and there is no file to go with it.
  moveEntry(*database_, files(), video, "video", films, "v2");
  EXPECT_EQ(reread(video).folderId, films);
  const Entry videoCopy = reread(
      Entry{.id = copyEntry(*database_, files(), reread(video), "video", 0, "v3", "ann", kDate)});
  EXPECT_EQ(videoCopy.playUrl, "mms://host/v");
  EXPECT_TRUE(videoCopy.storedName.empty());
  EXPECT_TRUE(noEntryWithoutItsFile(snapshot()));
  EXPECT_TRUE(snapshot().orphans.empty());
}

TEST_P(FoldersTest, AnUploadIsWrittenIntoItsFolderAtOnce) {
  const auto plans = folder("ann", "doc", 0, "plans");
  fs::create_directories(files() / "doc");
  std::ofstream(root_ / "upload") << "uploaded";
  // The copy gets its stored name from the clock, so the test cannot know it beforehand and asks
  // for it before the copy is moved into addUploadIn.
  auto copy =
      PlacedCopy::place(files(), root_ / "upload", "doc", ".txt", std::chrono::system_clock::now());
  ASSERT_TRUE(copy);
  const std::string name = copy->storedName();
  const std::int64_t id = addUploadIn(
      *database_, std::move(*copy),
      {.title = "u.txt", .size = "8", .category = "doc", .owner = "Ann", .date = kDate}, plans);
  // The folder is in the row from the start, with no second write as in add. The owner keeps the
  // spelling given with the upload, Ann, although the folder belongs to ann.
  EXPECT_EQ(reread(Entry{.id = id}), (Entry{.id = id,
                                            .title = "u.txt",
                                            .storedName = name,
                                            .size = "8",
                                            .date = kDate,
                                            .category = "doc",
                                            .owner = "Ann",
                                            .folderId = plans}));
  EXPECT_EQ(contentOf("doc", name), "uploaded");
}

TEST_P(FoldersTest, OnlyTheExactOwnerSharesAnEntry) {
  const Entry entry = add({.category = "doc", .owner = "Ann"});
  // The account's name has to match exactly, as for any change to an entry. The next line has the
  // right name but a key that no entry has, and both are answered with false and not with an
  // exception.
  EXPECT_FALSE(setShared(*database_, entry.id, "ann", true));
  EXPECT_FALSE(setShared(*database_, entry.id + 1, "Ann", true));
  EXPECT_FALSE(reread(entry).shared);
  EXPECT_TRUE(setShared(*database_, entry.id, "Ann", true));
  EXPECT_TRUE(reread(entry).shared);
  // The answer tells whether the account may set the mark on this entry, not whether the mark
  // changed, so setting it a second time succeeds as well.
  EXPECT_TRUE(setShared(*database_, entry.id, "Ann", true)) << "shared already";
  EXPECT_TRUE(setShared(*database_, entry.id, "Ann", false));
  EXPECT_FALSE(reread(entry).shared);
}

// A crash at any step of a write that moves, copies or deletes stored files leaves every entry
// with its file: at worst a file that no entry names.
TEST_P(FoldersTest, ACrashBetweenTheStepsLeavesAtWorstFilesNoEntryNames) {
  const Entry moving = add({.title = "m.txt", .category = "doc", .owner = "ann"});
  const Snapshot start = snapshot();

  // moveEntry across categories: the copy is placed, then the row names it, then the old goes.
  crashDuring(store::sql::kMoveEntry, false,
              [&](store::Database& db) { moveEntry(db, files(), moving, "pic", 0, "m.txt"); });
  // The one extra file is the copy in pic. It has the original's stored name because that name was
  // free there.
  Snapshot now = snapshot();
  EXPECT_EQ(now.entries, start.entries) << "the entry as it was";
  EXPECT_EQ(now.orphans, (std::set<fs::path>{files() / "pic" / moving.storedName}));
  // The leftover is cleared so that the next run finds the name free again and the next set of
  // orphans holds only what that run leaves.
  fs::remove(files() / "pic" / moving.storedName);

  // The same move ended one step later: the row names the file in pic already, and the old file in
  // doc has not been removed yet, so now the old one is left over.
  crashDuring(store::sql::kMoveEntry, true,
              [&](store::Database& db) { moveEntry(db, files(), moving, "pic", 0, "m.txt"); });
  now = snapshot();
  EXPECT_EQ(reread(moving).category, "pic");
  EXPECT_TRUE(noEntryWithoutItsFile(now));
  EXPECT_EQ(now.orphans, (std::set<fs::path>{files() / "doc" / moving.storedName}));
  fs::remove(files() / "doc" / moving.storedName);

  // moveFolder across categories: copies first, the rows in one transaction, then the old files.
  const auto plans = folder("ann", "doc", 0, "plans");
  const Entry a = add({.title = "a.txt", .category = "doc", .owner = "ann", .folderId = plans});
  const Entry b = add({.title = "b.txt", .category = "doc", .owner = "ann", .folderId = plans});
  const Snapshot tree = snapshot();
  // Both copies lie in music and the changed rows wait in the open transaction. Ending before
  // COMMIT drops those rows, so entries and folders read as before and the copies are the only
  // trace.
  crashDuring("COMMIT", false, [&](store::Database& db) {
    moveFolder(db, files(), reread(plans), "music", 0, "plans");
  });
  now = snapshot();
  EXPECT_EQ(now.entries, tree.entries);
  EXPECT_EQ(now.folders, tree.folders);
  EXPECT_EQ(now.orphans, (std::set<fs::path>{files() / "music" / a.storedName,
                                             files() / "music" / b.storedName}));
  // The whole category folder can go, since nothing in it is named by an entry, and the second run
  // then gets the same stored names again.
  fs::remove_all(files() / "music");

  // With COMMIT done, the folder and both entries have changed category together. Removing the old
  // files comes after it, so both are still in doc.
  crashDuring("COMMIT", true, [&](store::Database& db) {
    moveFolder(db, files(), reread(plans), "music", 0, "plans");
  });
  now = snapshot();
  EXPECT_EQ(reread(plans).category, "music");
  EXPECT_EQ(reread(a).category, "music");
  EXPECT_TRUE(noEntryWithoutItsFile(now));
  EXPECT_EQ(now.orphans,
            (std::set<fs::path>{files() / "doc" / a.storedName, files() / "doc" / b.storedName}));
  // These two are removed by hand to stand in for the step that the crash cut off, so the deletion
  // tested next starts without leftovers.
  fs::remove(files() / "doc" / a.storedName);
  fs::remove(files() / "doc" / b.storedName);

  // deleteFolderTree: the rows go in one transaction, then the files.
  crashDuring("COMMIT", true, [&](store::Database& db) {
    deleteFolderTree(db, files(), reread(plans), FileAtPath::OnlyAFile);
  });
  now = snapshot();
  EXPECT_FALSE(folderByKey(*database_, plans));
  EXPECT_FALSE(entryByKey(*database_, a.id));
  // The rows are gone together and the files have not been touched. In the opposite order, a crash
  // would leave entries whose files are missing.
  EXPECT_EQ(now.orphans, (std::set<fs::path>{files() / "music" / a.storedName,
                                             files() / "music" / b.storedName}));
  fs::remove_all(files() / "music");

  // copyEntry: the copy is placed before its entry is written.
  const Snapshot beforeCopy = snapshot();
  // Ending before the insert leaves the placed file and no new row. The source is an entry in pic
  // and the copy goes to pic as well, so the file gets a fresh name.
  crashDuring(store::sql::kAddEntryIn, false, [&](store::Database& db) {
    copyEntry(db, files(), reread(moving), "pic", 0, "copy.txt", "ann", kDate);
  });
  now = snapshot();
  EXPECT_EQ(now.entries, beforeCopy.entries);
  // The fresh name is not known to the test, so it counts the file instead of naming it.
  EXPECT_EQ(now.orphans.size(), 1u);
}

// Every test of this fixture runs once per engine, since the order of writes and the folding of
// names have to hold on both.
INSTANTIATE_TEST_SUITE_P(BothStores, FoldersTest, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace catalogue
