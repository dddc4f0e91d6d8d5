// The WebDAV door's tables on each store: folders and their names, the rule that an entry lies
// only in a folder that is there, dead properties that go with their resource, and locks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDatabase.h"
#include "store/DavStatements.h"
#include "store/Statements.h"

namespace store {
namespace {

using Rows = std::vector<std::vector<Value>>;

// Each test builds its own fixture, so it starts with a TempDatabase of its own for the engine
// named by GetParam(), and nothing a test writes is met by the next.
class DavTablesTest : public testing_support::StoreTest {
 protected:
  DavTablesTest() : temp_(GetParam()) {}
  // The base's SetUp runs first and the connection is opened after it, so database_ is null until
  // this has run.
  void SetUp() override {
    StoreTest::SetUp();
    database_ = temp_.connect();
  }

  // Adds a folder and returns its key. A parent of 0 stands for the category itself. The date is
  // the same for every folder, so that a test can compare a whole row.
  std::int64_t addFolder(const char* owner, const char* category, std::int64_t parent,
                         const char* name) {
    return database_->insertReturningKey(sql::kAddFolder,
                                         {owner, category, parent, name, "2027-01-02 08:00:00"});
  }
  std::int64_t addEntry(const char* title) {
    // ?1 is bound once and used twice, for the title and for its folded key. The type and the
    // owner are literals, so their keys are written out already folded.
    return database_->insertReturningKey(
        "INSERT INTO tbFile (FTitleName, FType, FOwner, FTitleKey, FTypeKey, FOwnerKey) "
        "VALUES (?1, 'doc', 'Ann', casefold(?1), 'doc', 'ann') RETURNING FID",
        {title});
  }
  // The kind of error `statement` is refused with, or "taken" when it is not.
  std::string refusal(const char* statement, const Params& params) {
    // A statement that is taken has also done its work, so a check expected to be refused would
    // leave its row behind if it were not. "other" gathers every kind but Duplicate and Check and
    // does not say which rule refused.
    try {
      database_->execute(statement, params);
    } catch (const StoreError& error) {
      return error.kind() == StoreError::Kind::Duplicate ? "duplicate"
             : error.kind() == StoreError::Kind::Check   ? "check"
                                                         : "other";
    }
    return "taken";
  }

  // Declared before the connection, so that it is destroyed after it: members go in reverse order.
  TempDatabase temp_;
  std::unique_ptr<Database> database_;
};

TEST_P(DavTablesTest, AFolderNameIsUniqueWithoutRegardToCaseInItsPlaceOnly) {
  // Folding turns ß into ss, so "Straße" and "STRASSE" share the key "strasse"; plain lower-casing
  // would keep them apart.
  const auto plans = addFolder("Ann", "doc", 0, "Straße");
  EXPECT_EQ(refusal(sql::kAddFolder, {"ANN", "Doc", 0, "STRASSE", ""}), "duplicate");
  // The same name in another place, category or account's is another folder.
  const auto inner = addFolder("Ann", "doc", plans, "straße");
  addFolder("Ann", "music", 0, "Straße");
  addFolder("Bob", "doc", 0, "Straße");
  EXPECT_EQ(refusal(sql::kAddFolder, {"ann", "doc", plans, "STRASSE", ""}), "duplicate");
  EXPECT_EQ(refusal(sql::kAddFolder, {"ann", "doc", 999, "Lost", ""}), "other")
      << "a parent that is not there";

  // The search ignores case in owner, category and name, yet the row gives each back as it was
  // first written.
  EXPECT_EQ(database_->query(sql::kFolderByName, {"ann", "DOC", 0, "strasse"}).rows,
            (Rows{{plans, "Ann", "doc", 0, "Straße", "2027-01-02 08:00:00"}}));
  // Column 3 is the parent, here the key of the outer folder.
  EXPECT_EQ(database_->query(sql::kFolderByKey, {inner}).rows.at(0).at(3), Value(plans));
  addFolder("Ann", "doc", 0, "apples");
  std::vector<Value> names;
  for (const auto& row : database_->query(sql::kFoldersIn, {"ANN", "doc", 0}).rows)
    names.push_back(row.at(4));
  // The order ignores case too: by bytes "S" would come before "a". The inner "straße" is missing
  // because only the folders directly in the place are listed.
  EXPECT_EQ(names, (std::vector<Value>{"apples", "Straße"}));

  // A rename may change the letter case of its own name, not take another's.
  EXPECT_EQ(database_->execute(sql::kRenameFolder, {"STRASSE", plans}), 1);
  // "Apples" folds to the name of the folder added above, in the same place.
  EXPECT_EQ(refusal(sql::kRenameFolder, {"Apples", plans}), "duplicate");
  // A move takes the folder, with what lies in it, to the category itself under a new name.
  EXPECT_EQ(refusal(sql::kMoveFolder, {0, "APPLES", inner}), "duplicate");
  // The refused move changed nothing, so the folder still lies in its old parent. The move sets
  // place and name in one statement and keeps the key, which the next lookup shows.
  EXPECT_EQ(database_->execute(sql::kMoveFolder, {0, "pears", inner}), 1);
  EXPECT_EQ(database_->query(sql::kFolderByName, {"ann", "doc", 0, "PEARS"}).rows.at(0).at(0),
            Value(inner));
}

TEST_P(DavTablesTest, AnEntryLiesOnlyInAFolderThatIsThere) {
  const auto outer = addFolder("Ann", "doc", 0, "outer");
  const auto inner = addFolder("Ann", "doc", outer, "inner");
  const auto entry = addEntry("report.txt");
  // Only two folders have been made, so a key 100 past the second belongs to none.
  EXPECT_EQ(refusal(sql::kSetEntryFolder, {inner + 100, entry}), "other");
  EXPECT_EQ(database_->execute(sql::kSetEntryFolder, {inner, entry}), 1);
  EXPECT_EQ(refusal(sql::kDeleteFolder, {inner}), "other") << "an entry lies in it";
  EXPECT_EQ(refusal(sql::kDeleteFolder, {outer}), "other") << "a folder lies in it";
  // A move needs a parent that is there, just as a new folder does.
  EXPECT_EQ(refusal(sql::kMoveFolder, {inner + 100, "inner", inner}), "other");
  // Folder 0 takes the entry out of any folder, and the column then holds null, as the next query
  // shows.
  EXPECT_EQ(database_->execute(sql::kSetEntryFolder, {0, entry}), 1);
  EXPECT_EQ(database_->query("SELECT FFolderID FROM tbFile").rows, (Rows{{Value()}}));
  // The inner folder has to go first, since the outer one is refused while a folder lies in it.
  EXPECT_EQ(database_->execute(sql::kDeleteFolder, {inner}), 1);
  EXPECT_EQ(database_->execute(sql::kDeleteFolder, {outer}), 1);
}

TEST_P(DavTablesTest, PropertiesBelongToOneResourceAndGoWithIt) {
  const auto folder = addFolder("Ann", "doc", 0, "f");
  const auto entry = addEntry("e");
  const auto other = addEntry("other");
  // The first two parameters are an entry's key and a folder's key, and the one that does not
  // apply is 0. Setting the same namespace and name again replaces the value, so only blue is left
  // of red and blue.
  database_->execute(sql::kSetDavProperty, {entry, 0, "urn:x", "colour", "<c>red</c>"});
  database_->execute(sql::kSetDavProperty, {entry, 0, "urn:x", "colour", "<c>blue</c>"});
  // Property names keep their case apart, unlike folder names: "Colour" is a second property
  // beside "colour".
  database_->execute(sql::kSetDavProperty, {entry, 0, "urn:x", "Colour", "<c>upper</c>"});
  database_->execute(sql::kSetDavProperty, {entry, 0, "DAV:", "colour", "<c/>"});
  database_->execute(sql::kSetDavProperty, {0, folder, "urn:x", "colour", "<c>green</c>"});
  database_->execute(sql::kSetDavProperty, {other, 0, "urn:x", "colour", "<c>kept</c>"});
  // Sorted by namespace and then by name, capitals first. The properties of the folder and of the
  // other entry do not show.
  EXPECT_EQ(database_->query(sql::kDavProperties, {entry, 0}).rows,
            (Rows{{"DAV:", "colour", "<c/>"},
                  {"urn:x", "Colour", "<c>upper</c>"},
                  {"urn:x", "colour", "<c>blue</c>"}}));
  EXPECT_EQ(database_->query(sql::kDavProperties, {0, folder}).rows,
            (Rows{{"urn:x", "colour", "<c>green</c>"}}));
  EXPECT_EQ(database_->execute(sql::kRemoveDavProperty, {entry, 0, "DAV:", "colour"}), 1);
  // Removing what is no longer there is no error; it changes 0 rows.
  EXPECT_EQ(database_->execute(sql::kRemoveDavProperty, {entry, 0, "DAV:", "colour"}), 0);

  EXPECT_EQ(refusal(sql::kSetDavProperty, {other + 100, 0, "urn:x", "a", "v"}), "other");
  EXPECT_EQ(refusal(sql::kSetDavProperty, {0, folder + 100, "urn:x", "a", "v"}), "other");
  // A property may not name both an entry and a folder, even when both are there.
  EXPECT_EQ(refusal(sql::kSetDavProperty, {entry, folder, "urn:x", "a", "v"}), "check");
  // Naming neither is refused as well; only the refusal is tested here, not its kind.
  EXPECT_NE(refusal(sql::kSetDavProperty, {0, 0, "urn:x", "a", "v"}), "taken");

  // No statement removes the properties themselves: deleting the entry and the folder takes theirs
  // along, and the other entry's stays.
  database_->execute(sql::kDeleteEntry, {entry});
  database_->execute(sql::kDeleteFolder, {folder});
  EXPECT_EQ(database_->query("SELECT FID, FValue FROM tbDavProperty").rows,
            (Rows{{other, "<c>kept</c>"}}));
}

TEST_P(DavTablesTest, LocksAreFoundUnderAPathUntilTheyExpire) {
  // Times are plain numbers chosen by the test, both the expiry here and the present time given to
  // the queries, so nothing depends on the clock.
  auto lock = [&](const char* token, const char* path, std::int64_t expires) {
    database_->execute(sql::kAddDavLock, {token, path, "ann", "exclusive", "infinity",
                                          "<D:href>ann</D:href>", expires});
  };
  lock("t-doc", "/Ann/Doc", 200);
  lock("t-file", "/ann/doc/Straße.txt", 200);
  lock("t-docs", "/Ann/Docs", 200);
  lock("t-old", "/Ann/Doc/old.txt", 100);
  // The token alone must be unique; that the path is another one does not help.
  EXPECT_EQ(refusal(sql::kAddDavLock, {"t-doc", "/x", "ann", "shared", "0", Value(), 300}),
            "duplicate");
  EXPECT_EQ(refusal(sql::kAddDavLock, {"t-bad", "/x", "ann", "none", "0", Value(), 300}), "check");

  // The prefix ends in a slash, so that "/ann/doc/" takes in the folder's own lock and those below
  // it, but not "/Ann/Docs".
  auto tokensUnder = [&](const char* prefix, std::int64_t now) {
    std::vector<Value> tokens;
    for (const auto& row : database_->query(sql::kDavLocksUnder, {prefix, now}).rows)
      tokens.push_back(row.at(0));
    return tokens;
  };
  // At 150 the lock t-old, which ended at 100, is no longer found.
  EXPECT_EQ(tokensUnder("/ANN/doc/", 150), (std::vector<Value>{"t-doc", "t-file"}));
  EXPECT_EQ(tokensUnder("/ann/doc/STRASSE.TXT/", 150), (std::vector<Value>{"t-file"}));
  // The order is that of the folded paths: "/ann/doc/strasse.txt" comes before "/ann/docs" because
  // a slash sorts before "s".
  EXPECT_EQ(tokensUnder("/", 150), (std::vector<Value>{"t-doc", "t-file", "t-docs"}));
  EXPECT_EQ(tokensUnder("/Ann/Doc/", 50), (std::vector<Value>{"t-doc", "t-old", "t-file"}));
  EXPECT_EQ(
      database_->query(sql::kDavLocksUnder, {"/ann/docs/", 150}).rows,
      (Rows{{"t-docs", "/Ann/Docs", "ann", "exclusive", "infinity", "<D:href>ann</D:href>", 200}}));

  EXPECT_EQ(database_->execute(sql::kRefreshDavLock, {400, "t-doc", 150}), 1);
  // A lock that has run out cannot be brought back by a refresh, even while its row is still in
  // the table.
  EXPECT_EQ(database_->execute(sql::kRefreshDavLock, {400, "t-old", 150}), 0) << "expired";
  EXPECT_EQ(database_->execute(sql::kRefreshDavLock, {400, "t-none", 150}), 0);
  // At 250 the locks ending at 100, 200 and 200 go; t-doc stays, as its refresh moved its end to
  // 400.
  EXPECT_EQ(database_->execute(sql::kDeleteExpiredDavLocks, {250}), 3);
  EXPECT_EQ(tokensUnder("/", 250), (std::vector<Value>{"t-doc"}));
  EXPECT_EQ(database_->execute(sql::kDeleteDavLock, {"t-doc"}), 1);
  EXPECT_EQ(database_->query("SELECT count(*) FROM tbDavLock").rows, (Rows{{0}}));
}

INSTANTIATE_TEST_SUITE_P(BothStores, DavTablesTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace store
