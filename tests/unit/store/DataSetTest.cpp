/*
 * Drives DataSet, an editable list over the rows of a table, through opening, moving, editing,
 * inserting, deleting and reading anew. The fixture keeps two connections to one store: the list
 * works through the first, while the second plays another writer and reads back what was really
 * stored. Changes the list raises gather in a vector that takeChanges() empties, so a test
 * compares just the events since it last asked. Later tests use lists longer than
 * DataSet::kWindowRows to check which rows are held, when the rest are read and what happens when
 * the table changes in between. The last test inspects the query plans of the statements behind
 * such lists.
 */
#include "store/DataSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "EntryLists.h"
#include "TempDatabase.h"

namespace store {

// Found by GoogleTest through the argument's namespace.
void PrintTo(const Change& change, std::ostream* out) {
  *out << "{kind " << static_cast<int>(change.kind) << ", row "
       << (change.row ? std::to_string(*change.row) : "none") << "}";
}

namespace {

using Kind = Change::Kind;

// One owner's entries of a category, newest first.
ListQuery ownEntries(std::string category, std::string owner) {
  // In order: table, key column, listed columns, filters and sort order, where true means
  // descending. The key and the sort column must both be among the listed columns, or open()
  // refuses the query.
  return {"tbFile",
          "FID",
          {"FID", "FTitleName", "FSize", "FDate", "FType", "FIsShare", "FOwner"},
          {{"FType", std::move(category)}, {"FOwner", std::move(owner)}},
          {{"FDate", true}}};
}
// An entry of another writer, with its keys. Parameters: title, size, date, category, owner.
const char* const kAddEntry =
    "INSERT INTO tbFile (FTitleName, FTitleKey, FSize, FDate, FType, FTypeKey, FOwner, FOwnerKey) "
    "VALUES (?1, casefold(?1), ?2, ?3, ?4, casefold(?4), ?5, casefold(?5)) RETURNING FID";

// Bob's three documents, listed newest first: "c", "b", "a".
class DataSetTest : public testing_support::StoreTest {
 protected:
  DataSetTest()
      : temp_(GetParam()), database_(temp_.connect()), other_(temp_.connect()), list_(*database_) {
    const char* dates[] = {"2024-01-01 10:00:00", "2024-01-02 10:00:00", "2024-01-03 10:00:00"};
    const char* titles[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      // The rows are added oldest first and each key goes to the front, so keys_[0] belongs to
      // "c", the newest, and matches row 0 of the list.
      keys_.insert(keys_.begin(),
                   other_->insertReturningKey(kAddEntry, {titles[i], "5", dates[i], "doc", "bob"}));
    }
    list_.onChange = [this](const Change& change) { changes_.push_back(change); };
  }

  void openBobsDocuments() { list_.open(ownEntries("doc", "bob")); }
  // Returns what was recorded and leaves the vector empty in one step, so no event is compared
  // twice.
  std::vector<Change> takeChanges() { return std::exchange(changes_, {}); }
  // Reads by row number, which leaves the current row where it is.
  std::vector<std::string> titles() {
    std::vector<std::string> result;
    for (std::size_t row = 0; row < list_.recordCount(); ++row)
      result.push_back(list_.fieldAt(row, "FTitleName").asText());
    return result;
  }
  // Bob's pictures "p0" to "p<count - 1>", listed newest first: row r holds "p<count - 1 - r>".
  // Returns their keys in list order.
  std::vector<std::int64_t> addPictures(int count) {
    std::vector<std::int64_t> keys(static_cast<std::size_t>(count));
    other_->execute("BEGIN");
    for (int i = 0; i < count; ++i) {
      char date[20];
      // Five characters and fourteen digits make 19, and the terminating NUL fills the buffer. The
      // zero padding makes text order equal number order: picture 7 gets "2025-00000000000007".
      std::snprintf(date, sizeof date, "2025-%014d", i);
      // Newest first turns the order round: of 1000 pictures, number 999 is row 0 and number 0 is
      // row 999.
      keys[static_cast<std::size_t>(count - 1 - i)] = other_->insertReturningKey(
          kAddEntry, {std::string("p").append(std::to_string(i)), Value(), date, "pic", "bob"});
    }
    other_->execute("COMMIT");
    return keys;
  }
  void openBobsPictures() { list_.open(ownEntries("pic", "bob")); }
  // Holds only while the list has exactly the pictures that addPictures made; with 1000 of them
  // row 0 is "p999". A deleted or appended row shifts the result.
  std::string pictureAt(std::size_t row) {
    return std::string("p").append(std::to_string(list_.recordCount() - 1 - row));
  }
  // Reads every row, so that the rows read first are fetched again on the next read.
  void readAll() {
    for (std::size_t row = 0; row < list_.recordCount(); ++row) list_.fieldAt(row, "FTitleName");
  }
  // Asks through the other connection, so it sees what was committed and not what the list has
  // pending.
  Rows stored(std::int64_t key) const {
    return other_->query("SELECT FTitleName, FSize FROM tbFile WHERE FID = ?", {key});
  }

  // The order of these members matters: list_ uses *database_, and both connections use the
  // temporary database. They are built from top to bottom and destroyed in reverse, so none
  // outlives what it depends on.
  TempDatabase temp_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<Database> other_;
  DataSet list_;
  std::vector<std::int64_t> keys_;  // in list order
  std::vector<Change> changes_;
};

TEST_P(DataSetTest, OpenHoldsTheRowsWithTheFirstCurrent) {
  openBobsDocuments();
  EXPECT_EQ(takeChanges(), (std::vector<Change>{{Kind::Opened, 0}}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(list_.field("FID"), Value(keys_[0]));
  EXPECT_EQ(list_.state(), DataSet::State::Browse);
  // A misspelt column is an error, not a null, unlike a read from an empty list.
  EXPECT_THROW(list_.field("FNothing"), StoreError);
}

TEST_P(DataSetTest, EmptyListHasNoCurrentRowAndReadsNull) {
  list_.open(ownEntries("doc", "nobody"));
  EXPECT_EQ(takeChanges(), (std::vector<Change>{{Kind::Opened, std::nullopt}}));
  EXPECT_EQ(list_.recordCount(), 0u);
  EXPECT_EQ(list_.currentRow(), std::nullopt);
  // With no row to read, a field gives null, which converts to an empty text and to false;
  // changing or deleting a row that is not there throws instead.
  EXPECT_EQ(list_.field("FTitleName").asText(), "");
  EXPECT_FALSE(list_.field("FIsShare").asBool());
  EXPECT_THROW(list_.edit(), StoreError);
  EXPECT_THROW(list_.deleteCurrent(), StoreError);
}

TEST_P(DataSetTest, AnEmptyListListsTheRowsItInsertsUntilReadAnew) {
  list_.open(ownEntries("doc", "nobody"));
  list_.append();
  // Neither FType nor FOwner is set, so the stored row does not match the list's filter. It stays
  // visible because posting does not check the filter; only reading anew applies it.
  list_.setField("FTitleName", "stray");
  list_.post();
  EXPECT_EQ(list_.fieldAt(0, "FTitleName"), Value("stray"));
  list_.requery();
  EXPECT_EQ(list_.recordCount(), 0u) << "not one of nobody's documents";
  EXPECT_EQ(list_.currentRow(), std::nullopt);

  list_.append();
  list_.setField("FTitleName", "mine");
  // Setting both filter columns makes this row one that the query itself finds, so it survives
  // requery().
  list_.setField("FType", "doc");
  list_.setField("FOwner", "nobody");
  list_.post();
  list_.requery();
  EXPECT_EQ(titles(), (std::vector<std::string>{"mine"}));
  EXPECT_EQ(list_.currentRow(), 0u);
}

TEST_P(DataSetTest, OpenWithoutTheKeyColumnFailsAndKeepsTheList) {
  openBobsDocuments();
  // Names in a query become part of the SQL, so an expression such as "FID + 1" or "1 = 1 OR FID"
  // must be refused where a plain column is expected.
  const struct {
    const char* what;
    ListQuery query;
  } refused[] = {
      {"without the key column", {"tbFile", "FID", {"FTitleName"}, {}, {}}},
      {"ordered by an expression", {"tbFile", "FID", {"FID"}, {}, {{"FID + 1"}}}},
      {"ordered by a column it does not list, so no window can be read past a row",
       {"tbFile", "FID", {"FID"}, {}, {{"FDate"}}}},
      {"a table that is no plain name", {"tbFile; --", "FID", {"FID"}, {}, {}}},
      {"a filter on an expression", {"tbFile", "FID", {"FID"}, {{"1 = 1 OR FID", 1}}, {}}},
      {"a column the table lacks", {"tbFile", "FID", {"FID", "FNothing"}, {}, {}}},
  };
  for (const auto& query : refused) {
    SCOPED_TRACE(query.what);
    EXPECT_THROW(list_.open(query.query), StoreError);
    // A refused query must not disturb the list that is open: its rows and its current row stay as
    // they were.
    EXPECT_EQ(list_.recordCount(), 3u);
    EXPECT_EQ(list_.field("FTitleName"), Value("c"));
  }
}

TEST_P(DataSetTest, MoveToRaisesMovedOnlyWhenTheRowChanges) {
  openBobsDocuments();
  takeChanges();
  list_.moveTo(2);
  // Row 2 is current already, so this call raises nothing, and three calls give two events.
  list_.moveTo(2);
  list_.moveTo(0);
  EXPECT_EQ(takeChanges(), (std::vector<Change>{{Kind::Moved, 2}, {Kind::Moved, 0}}));
  // Three rows end at row 2. The failed move leaves the current row where the last good one put
  // it.
  EXPECT_THROW(list_.moveTo(3), std::out_of_range);
  EXPECT_EQ(list_.currentRow(), 0u);
}

TEST_P(DataSetTest, AppendSetFieldPostInsertsAndStoresTheKey) {
  openBobsDocuments();
  // Starts from the middle row, so the events show that append() goes to the end and not next to
  // the current row.
  list_.moveTo(1);
  takeChanges();
  list_.append();
  list_.setField("FTitleName", "new");
  EXPECT_EQ(list_.field("FTitleName"), Value("new")) << "the new row is readable during insert";
  EXPECT_EQ(list_.fieldAt(3, "FTitleName"), Value("new"));
  // The store assigns the key, so it is null until post() has inserted the row.
  EXPECT_TRUE(list_.field("FID").isNull());
  list_.setField("FOwner", "bob");
  list_.post();

  // One event per setField() call, between the append and the post, and each names the new row 3.
  EXPECT_EQ(takeChanges(), (std::vector<Change>{{Kind::Appended, 3},
                                                {Kind::FieldChanged, 3},
                                                {Kind::FieldChanged, 3},
                                                {Kind::Posted, 3}}));
  EXPECT_EQ(list_.state(), DataSet::State::Browse);
  std::int64_t key = list_.field("FID").asInt();
  EXPECT_GT(key, keys_[0]);
  Rows row = other_->query("SELECT FTitleName, FOwner, FIsShare FROM tbFile WHERE FID = ?", {key});
  ASSERT_EQ(row.rows.size(), 1u);
  // FIsShare was never set, so its 0 comes from the column's default.
  EXPECT_EQ(row.rows[0], (std::vector<Value>{"new", "bob", 0}));
}

TEST_P(DataSetTest, CancelledInsertLeavesNoTraceAndReturnsToTheRowBefore) {
  openBobsDocuments();
  list_.moveTo(1);
  takeChanges();
  list_.append();
  list_.setField("FTitleName", "draft");
  list_.cancel();
  // Cancelled carries row 1, the row that was current before the append, and not the row 3 that
  // has gone.
  EXPECT_EQ(
      takeChanges(),
      (std::vector<Change>{{Kind::Appended, 3}, {Kind::FieldChanged, 3}, {Kind::Cancelled, 1}}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(other_->query("SELECT FID FROM tbFile").rows.size(), 3u);
}

TEST_P(DataSetTest, EditSetFieldCancelRestoresTheValues) {
  openBobsDocuments();
  takeChanges();
  list_.edit();
  list_.setField("FTitleName", "renamed");
  EXPECT_EQ(list_.fieldAt(0, "FTitleName"), Value("renamed"));
  list_.cancel();
  // edit() raises no event of its own; the first one comes with the first field that is set.
  EXPECT_EQ(takeChanges(), (std::vector<Change>{{Kind::FieldChanged, 0}, {Kind::Cancelled, 0}}));
  EXPECT_EQ(list_.field("FTitleName"), Value("c"));
  EXPECT_EQ(stored(keys_[0]).rows.at(0).at(0), Value("c"));
}

TEST_P(DataSetTest, EditPostUpdatesOnlyTheChangedFields) {
  openBobsDocuments();
  // Changes the size behind the list's back: the list still holds "5" while the table has "99".
  other_->execute("UPDATE tbFile SET FSize = '99' WHERE FID = ?", {keys_[0]});
  takeChanges();
  list_.edit();
  list_.setField("FTitleName", "renamed");
  // Setting the listed value again still raises FieldChanged, but post() must leave the column out
  // of the update, or it would overwrite the other writer's "99".
  list_.setField("FSize", "5");  // the value it had when listed
  list_.post();
  EXPECT_EQ(
      takeChanges(),
      (std::vector<Change>{{Kind::FieldChanged, 0}, {Kind::FieldChanged, 0}, {Kind::Posted, 0}}));
  EXPECT_EQ(stored(keys_[0]).rows.at(0), (std::vector<Value>{"renamed", "99"}));
}

// Each edit or insert starts with nothing set, whatever the one before it set; what was posted
// is held until the list is read anew.
TEST_P(DataSetTest, AnEditOrInsertAfterOneEndedStartsAfresh) {
  openBobsDocuments();
  list_.edit();
  list_.setField("FTitleName", "dropped");
  list_.cancel();
  EXPECT_THROW(list_.setField("FTitleName", "late"), StoreError) << "no edit is pending";
  list_.edit();
  EXPECT_EQ(list_.field("FTitleName"), Value("c"));
  list_.setField("FSize", "6");
  list_.post();
  // The title "dropped" from the cancelled edit is not written along with the new size.
  EXPECT_EQ(stored(keys_[0]).rows.at(0), (std::vector<Value>{"c", "6"}));

  list_.append();
  list_.setField("FIsShare", Value());  // would break NOT NULL if it were inserted
  list_.cancel();
  list_.append();
  list_.setField("FTitleName", "new");
  list_.post();
  const Value key = list_.field("FID");
  // Edits the row just inserted, which works only if post() gave the list its new key to update
  // by.
  list_.edit();
  list_.setField("FSize", "7");
  list_.post();
  EXPECT_EQ(
      other_->query("SELECT FTitleName, FSize, FIsShare FROM tbFile WHERE FID = ?", {key}).rows,
      (std::vector<std::vector<Value>>{{"new", "7", 0}}));
  EXPECT_EQ(list_.heldRows(), 6u) << "the listed three, the two posted and the current row";

  list_.requery();
  // The posted row has neither category nor owner, so it is not among Bob's documents when they
  // are read again.
  EXPECT_EQ(titles(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(list_.heldRows(), 4u) << "the posted rows are read anew with the others";
}

TEST_P(DataSetTest, MovingAwayFromAnEditPostsIt) {
  openBobsDocuments();
  takeChanges();
  list_.edit();
  list_.setField("FTitleName", "renamed");
  list_.moveTo(2);
  // The edit is posted before the move is announced, so a listener sees the row stored while it is
  // still the current one.
  EXPECT_EQ(takeChanges(),
            (std::vector<Change>{{Kind::FieldChanged, 0}, {Kind::Posted, 0}, {Kind::Moved, 2}}));
  EXPECT_EQ(stored(keys_[0]).rows.at(0).at(0), Value("renamed"));
}

TEST_P(DataSetTest, DeleteMakesTheRowTakingItsPlaceCurrent) {
  openBobsDocuments();
  list_.moveTo(1);
  takeChanges();
  list_.deleteCurrent();  // "b": "a" takes its place
  list_.deleteCurrent();  // "a", the last: "c" is the new last row
  list_.deleteCurrent();  // "c", the only one: none is left
  // The first event names row 1 although row 1 was current before: the number is the same, but
  // another entry stands there now, and listeners have to learn of it.
  EXPECT_EQ(takeChanges(),
            (std::vector<Change>{{Kind::Moved, 1}, {Kind::Moved, 0}, {Kind::Moved, std::nullopt}}));
  EXPECT_EQ(list_.recordCount(), 0u);
  EXPECT_EQ(other_->query("SELECT FID FROM tbFile").rows.size(), 0u);
}

TEST_P(DataSetTest, RequeryKeepsTheCurrentRowByKey) {
  openBobsDocuments();
  list_.moveTo(1);  // "b"
  // Category and owner are written in capitals, yet the row belongs to the list, because the
  // filter compares case-folded keys. Its date is the latest, so it pushes "b" from row 1 to row
  // 2.
  other_->insertReturningKey(kAddEntry, {"d", Value(), "2024-02-01 00:00:00", "DOC", "BOB"});
  takeChanges();
  list_.requery();
  EXPECT_EQ(titles(), (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(takeChanges(), (std::vector<Change>{{Kind::Opened, 2}}));

  // keys_[1] is "b", the current entry. With nothing left to find by key, the list falls back to
  // row 0.
  other_->execute("DELETE FROM tbFile WHERE FID = ?", {keys_[1]});
  list_.requery();
  EXPECT_EQ(takeChanges(), (std::vector<Change>{{Kind::Opened, 0}}));
}

TEST_P(DataSetTest, PostAndDeleteOfARowDeletedElsewhereFail) {
  openBobsDocuments();
  other_->execute("DELETE FROM tbFile WHERE FID = ?", {keys_[0]});
  list_.edit();
  list_.setField("FTitleName", "late");
  try {
    list_.post();
    FAIL() << "posted into a deleted row";
  } catch (const StoreError& error) {
    EXPECT_STREQ(error.what(), "the entry no longer exists");
  }
  // A failed post keeps the edit pending with its values; cancel() is what ends it here.
  EXPECT_EQ(list_.state(), DataSet::State::Edit);
  list_.cancel();
  EXPECT_THROW(list_.deleteCurrent(), StoreError);
  // The failed delete takes nothing out of the list, so its rows still number three although the
  // table has two.
  EXPECT_EQ(list_.recordCount(), 3u);
}

TEST_P(DataSetTest, ClosedListRaisesNothingAndReadsNull) {
  openBobsDocuments();
  takeChanges();
  list_.close();
  // Requery, cancel and post do nothing on a closed list, while calls that need a row or an open
  // list throw.
  list_.requery();
  list_.cancel();
  list_.post();
  EXPECT_THROW(list_.moveTo(0), std::out_of_range);
  EXPECT_THROW(list_.append(), StoreError);
  EXPECT_THROW(list_.setField("FTitleName", "x"), StoreError);
  EXPECT_THROW(list_.deleteCurrent(), StoreError);
  EXPECT_TRUE(takeChanges().empty());
  EXPECT_FALSE(list_.isOpen());
  EXPECT_EQ(list_.recordCount(), 0u);
  EXPECT_EQ(list_.field("FTitleName").asText(), "");
  EXPECT_FALSE(list_.field("FIsShare").asBool());
}

TEST_P(DataSetTest, LongListOpensHoldingAFewRowsAndReadsEveryRowInOrder) {
  const std::size_t count = 100'000;
  std::vector<std::int64_t> keys = addPictures(static_cast<int>(count));
  openBobsPictures();
  EXPECT_EQ(list_.recordCount(), count);
  EXPECT_LE(list_.heldRows(), DataSet::kWindowRows + 1)
      << "open fetches the first window only (and the current row is held beside it)";
  list_.moveTo(count - 1);
  EXPECT_EQ(list_.field("FID"), Value(keys.back()));

  // Counts the wrong rows instead of checking each one, so a fault gives one number and not up to
  // 100,000 messages.
  std::size_t misplaced = 0;
  for (std::size_t row = 0; row < count; ++row) {
    if (list_.fieldAt(row, "FTitleName") != Value(pictureAt(row)) ||
        list_.fieldAt(row, "FID") != Value(keys[row]))
      ++misplaced;
  }
  EXPECT_EQ(misplaced, 0u);
  // After every row was read, at most 1000 of the 100,000 may still be held: windows are dropped
  // as others are read.
  EXPECT_LE(list_.heldRows(), count / 100);
}

// 16 KiB titles: six kept windows of them would be 4.8 MB in every list that shows them.
TEST_P(DataSetTest, ALongListOfLongTitlesKeepsAtMostOneWindowOfThem) {
  const std::size_t count = 6 * DataSet::kWindowRows;
  // The number stands at the front so that each title is unique and a misplaced row is noticed.
  auto title = [](std::size_t i) {
    return std::to_string(i) + std::string(std::size_t{16} * 1024, 'x');
  };
  other_->execute("BEGIN");
  for (std::size_t i = 0; i < count; ++i) {
    char date[20];
    std::snprintf(date, sizeof date, "2025-%014zu", i);
    other_->insertReturningKey(kAddEntry, {title(i), Value(), date, "pic", "bob"});
  }
  other_->execute("COMMIT");
  openBobsPictures();
  std::size_t misplaced = 0;
  for (std::size_t row = 0; row < count; ++row) {
    if (list_.fieldAt(row, "FTitleName") != Value(title(count - 1 - row))) ++misplaced;
  }
  EXPECT_EQ(misplaced, 0u);
  // The row count alone would allow more windows, as shorter rows do; here the size of the values
  // limits what is kept.
  EXPECT_LE(list_.heldRows(), DataSet::kWindowRows + 1) << "the window read last, the current row";
  list_.releaseWindows();
  EXPECT_EQ(list_.heldRows(), 1u) << "the current row only";
  EXPECT_EQ(list_.fieldAt(0, "FTitleName"), Value(title(count - 1))) << "read again";
  EXPECT_EQ(list_.fieldAt(count - 1, "FTitleName"), Value(title(0)));
}

TEST_P(DataSetTest, FetchedPostedAndVanishedRowsOfALongList) {
  std::vector<std::int64_t> keys = addPictures(1000);
  openBobsPictures();
  // The first window was fetched at open, so row 0 keeps its old title until that window is
  // dropped and read again.
  other_->execute("UPDATE tbFile SET FTitleName = 'elsewhere' WHERE FID = ?", {keys[0]});
  EXPECT_EQ(list_.fieldAt(0, "FTitleName"), Value(pictureAt(0))) << "fetched before the change";
  ASSERT_EQ(list_.recordCount(), 1000u);

  other_->execute("DELETE FROM tbFile WHERE FID = ?", {keys[500]});
  EXPECT_EQ(list_.fieldAt(500, "FID"), Value(keys[501])) << "deleted after the count";
  // 999 rows are left in the table while the list still counts 1000, so the last place has no row
  // behind it and reads null.
  EXPECT_TRUE(list_.fieldAt(999, "FID").isNull()) << "past the table's last row";
  EXPECT_EQ(list_.recordCount(), 1000u) << "as counted";

  list_.moveTo(1);
  list_.edit();
  list_.setField("FTitleName", "posted");
  list_.post();
  // Row 1 was posted through the list, and posted values are held until requery(), so this later
  // change must not show.
  other_->execute("UPDATE tbFile SET FTitleName = 'elsewhere' WHERE FID = ?", {keys[1]});
  list_.append();
  list_.setField("FTitleName", "appended");
  list_.post();
  readAll();
  EXPECT_EQ(list_.fieldAt(1, "FTitleName"), Value("posted"));
  EXPECT_EQ(list_.fieldAt(1000, "FTitleName"), Value("appended"));
  // Row 0 was only fetched, never posted. readAll() pushed its window out, so this read meets the
  // table as it is now.
  EXPECT_EQ(list_.fieldAt(0, "FTitleName"), Value("elsewhere")) << "fetched again once dropped";

  list_.moveTo(2);
  list_.deleteCurrent();
  EXPECT_EQ(list_.recordCount(), 1000u);
  EXPECT_EQ(list_.field("FID"), Value(keys[3]));
  readAll();
  // Row 2 now shows what was row 3 of the original list, and 999 - 3 gives "p996".
  EXPECT_EQ(list_.fieldAt(2, "FTitleName"), Value("p996"));
  // Two entries before it are gone, the one deleted elsewhere and the one deleted through the
  // list, so the last picture moves from row 999 to row 997.
  EXPECT_EQ(list_.fieldAt(997, "FID"), Value(keys[999])) << "both deletions closed up";
  EXPECT_TRUE(list_.fieldAt(998, "FID").isNull());
  EXPECT_EQ(list_.fieldAt(999, "FTitleName"), Value("appended"));

  list_.requery();
  // 1000 pictures less the two deleted ones.
  EXPECT_EQ(list_.recordCount(), 998u) << "the appended row is not one of Bob's pictures";
  EXPECT_EQ(list_.fieldAt(997, "FID"), Value(keys[999]));
}

// The current row is the entry that was picked, whatever moves around it; the others are read
// by their places as the table stands.
TEST_P(DataSetTest, TheCurrentRowStaysTheEntryPickedWhenRowsMoveElsewhere) {
  std::vector<std::int64_t> keys = addPictures(400);
  openBobsPictures();
  list_.moveTo(120);
  // "2099" sorts above every "2025-..." date, so the new entry takes row 0 and all the others move
  // one place on.
  other_->insertReturningKey(kAddEntry, {"newest", Value(), "2099", "pic", "bob"});
  readAll();
  readAll();  // more windows than are kept: the window of row 120 is read again
  EXPECT_EQ(list_.fieldAt(121, "FID"), Value(keys[120])) << "one row further on";
  // By its place, row 120 would now be the entry with keys[119]. The current row is held apart
  // from the windows and keeps the entry that was picked.
  EXPECT_EQ(list_.field("FID"), Value(keys[120]));
  list_.deleteCurrent();
  EXPECT_TRUE(other_->query("SELECT FID FROM tbFile WHERE FID = ?", {keys[120]}).rows.empty());
  // One added and one deleted leaves 400. Together with the check before it, this shows that the
  // delete went by key and took just the picked entry.
  EXPECT_EQ(other_->query("SELECT FID FROM tbFile WHERE FType = 'pic'").rows.size(), 400u);
}

// Seeking by the sort column finds ties and nulls in their places: ties are ordered by the key,
// and a sort column holding null reads the windows by skipping from the start instead.
TEST_P(DataSetTest, LongListsWithTiesAndNullsReadEveryRowOnce) {
  const char* const kSameDay =
      "INSERT INTO tbFile (FTitleName, FTitleKey, FDate, FType, FTypeKey, FOwner, FOwnerKey) "
      "VALUES ('t', 't', ?, 'pic', 'pic', 'bob', 'bob') RETURNING FID";
  for (bool withNull : {false, true}) {
    SCOPED_TRACE(withNull);
    // Clears the pictures of the round before, so the second round lists only its own.
    other_->execute("DELETE FROM tbFile WHERE FType = 'pic'");
    std::set<std::int64_t> added;
    other_->execute("BEGIN");
    for (int i = 0; i < 400; ++i) {
      // In the second round every seventh date is null, 58 of the 400; the others share just two
      // values, so most neighbours are ties.
      Value date = withNull && i % 7 == 0 ? Value() : Value(i % 3 == 0 ? "2024" : "2025");
      added.insert(other_->insertReturningKey(kSameDay, {date}));
    }
    other_->execute("COMMIT");
    openBobsPictures();
    std::set<std::int64_t> listed;
    // Goes to the end first and then reads backwards, so windows are not simply read one after the
    // other from the start.
    list_.moveTo(399);
    for (std::size_t row = list_.recordCount(); row-- > 0;)
      listed.insert(list_.fieldAt(row, "FID").asInt());
    // 400 reads that give a set of the same 400 keys mean that no row was skipped and none came
    // twice.
    EXPECT_EQ(listed, added);
  }
}

TEST_P(DataSetTest, ListKnowsItsFirstWindowAtOpenAndWhetherMoreFollow) {
  const auto window = static_cast<int>(DataSet::kWindowRows);
  // The edge lies between the last two counts: a list of exactly one window is complete at open,
  // while one row more leaves it listed only in part.
  for (int count : {0, window, window + 1}) {
    SCOPED_TRACE(count);
    other_->execute("DELETE FROM tbFile WHERE FType = 'pic'");
    addPictures(count);
    openBobsPictures();
    EXPECT_EQ(list_.listedCount(), static_cast<std::size_t>(std::min(count, window)));
    EXPECT_EQ(list_.listedAll(), count <= window);
    EXPECT_EQ(list_.isEmpty(), count == 0);
  }
}

TEST_P(DataSetTest, RowsAfterTheFirstWindowAreListedWhenFirstNeeded) {
  struct Case {
    const char* what;
    std::function<void(DataSet&)> act;
    std::size_t count;    // rows afterwards
    std::size_t current;  // current row afterwards
  };
  // Each action needs something the first window cannot answer. Deleting its last row is among
  // them because the row that takes its place lies in the next window.
  const std::vector<Case> cases = {
      {"the exact count", [](DataSet& l) { l.recordCount(); }, 250, 0},
      {"a row beyond the window", [](DataSet& l) { l.moveTo(180); }, 250, 180},
      {"reading one", [](DataSet& l) { l.fieldAt(249, "FTitleName"); }, 250, 0},
      {"an append", [](DataSet& l) { l.append(); }, 251, 250},
      {"deleting the last listed row",
       [](DataSet& l) {
         l.moveTo(DataSet::kWindowRows - 1);
         l.deleteCurrent();
       },
       249, DataSet::kWindowRows - 1},
  };
  std::vector<std::int64_t> keys = addPictures(250);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening anew goes back to the first window. The delete comes last because it removes a row
    // from the table, and the other cases count on all 250.
    openBobsPictures();
    ASSERT_FALSE(list_.listedAll());
    c.act(list_);
    EXPECT_TRUE(list_.listedAll());
    EXPECT_EQ(list_.recordCount(), c.count);
    EXPECT_EQ(list_.currentRow(), c.current);
    // Ends the insert that the append case leaves pending, before the next case opens the list
    // again.
    list_.cancel();
  }
  EXPECT_EQ(list_.field("FID"), Value(keys[DataSet::kWindowRows]))
      << "the row after the deleted one";
}

// The first window stays as read at open; the rows after it are read past its last row, so a
// row added ahead of it is not listed until requery(), and the counted places it took read null.
TEST_P(DataSetTest, RowsAddedOrRemovedBeforeTheCountShiftTheRowsReadAfterTheWindow) {
  std::vector<std::int64_t> keys = addPictures(250);
  openBobsPictures();
  other_->insertReturningKey(kAddEntry, {"newest", Value(), "2099", "pic", "bob"});
  other_->execute("DELETE FROM tbFile WHERE FID = ?", {keys[200]});
  // One row came and one went, so the count is the same as before and cannot tell that the rows
  // have moved.
  ASSERT_EQ(list_.recordCount(), 250u);
  std::vector<std::int64_t> listed;
  for (std::size_t row = 0; row < 250; ++row) listed.push_back(list_.fieldAt(row, "FID").asInt());
  // 200 keys before the deleted row, 49 after it and one null place make up the 250 counted rows.
  std::vector<std::int64_t> expected(keys.begin(), keys.begin() + 200);
  expected.insert(expected.end(), keys.begin() + 201, keys.end());
  // asInt() gives 0 for the null place at the end.
  expected.push_back(0);  // null
  EXPECT_EQ(listed, expected);
}

TEST_P(DataSetTest, RequeryFindsTheCurrentRowBeyondTheFirstWindow) {
  std::vector<std::int64_t> keys = addPictures(250);
  openBobsPictures();
  list_.moveTo(230);
  // Only the first window is read at open, so the row has to be looked up by its key and its place
  // worked out beyond that window.
  list_.requery();
  EXPECT_EQ(list_.currentRow(), 230u);
  EXPECT_EQ(list_.field("FID"), Value(keys[230]));
}

// What a long list runs beyond its first window, in the forms DataSet writes them: the count and
// the look for nulls must be answered from the list's index alone, and a window read past an
// earlier one must start its scan of that index at the earlier window's last row, without sorting.
TEST(DataSetPlanTest, CatalogueCountsAndWindowsComeFromTheListsIndex) {
  TempDatabase temp;
  auto database = temp.connect();
  for (const ListQuery& list : {sharedList("doc"), ownList("doc", "bob")}) {
    const ListStatements statements(list, database->listWriter());
    const Params filter = {list.filter[0].value, list.filter[1].value};
    // Stands for the last row of an earlier window: its date, then its key to decide between equal
    // dates.
    const std::vector<Value> anchor = {"2024", 7};
    const struct {
      ListStatements::Statement statement;
      const char* expected;
    } runs[] = {
        {statements.count(filter), "USING COVERING INDEX"},
        {*statements.nullSortValue(filter), "USING COVERING INDEX"},
        {statements.window(filter, &anchor, {}, DataSet::kWindowRows, DataSet::kWindowRows),
         "FDate<?"},
    };
    for (const auto& run : runs) {
      // The last column of each plan row holds the readable step. The steps are joined so that one
      // search covers the whole plan.
      std::string plan;
      for (const auto& row :
           database->query("EXPLAIN QUERY PLAN " + run.statement.sql, run.statement.params).rows)
        plan += row.back().asText() + "\n";
      SCOPED_TRACE(run.statement.sql + "\n" + plan);
      EXPECT_NE(plan.find(run.expected), std::string::npos);
      // SQLite names a temporary B-tree in the plan when it has to sort, which would mean reading
      // all the rows left before returning the first.
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
    }
  }
}

// Runs every DataSetTest once for each engine in kStoreEngines. The plan test stays outside
// because it reads SQLite's own plan wording.
INSTANTIATE_TEST_SUITE_P(BothStores, DataSetTest, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace store
