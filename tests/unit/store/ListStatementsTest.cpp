/*
 * Checks the SQL that ListStatements writes from the shape of a ListQuery, first as text and then
 * by running it. The text tests need no table: they take a writer from each store and compare
 * statements and parameters. The tests on a store fill tbFile, run windows and counts from every
 * row, and open DataSets to see how long statements live. ListStatements::alive() counts for the
 * whole process, so those tests compare it with an earlier count or with the number kept for
 * reuse. The last test reads PostgreSQL's query plan.
 */
#include "store/ListStatements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <thread>
#include <tuple>

#include "EntryLists.h"
#include "TempDatabase.h"
#include "store/DataSet.h"
#include "store/postgres/PostgresDatabase.h"
#include "store/sqlite/SqliteDatabase.h"

namespace store {

// Found by GoogleTest through the argument's namespace.
void PrintTo(const Value& value, std::ostream* out) {
  // Null is printed bare and everything else in quotes, so a failure message tells null from the
  // text "null". The kind of a value is not shown.
  if (value.isNull()) {
    *out << "null";
  } else {
    *out << '\'' << value.asText() << '\'';
  }
}

namespace {

// Shared pictures, by date and then by title, both newest (last) first.
ListQuery sharedPictures(bool titlesAscending = false) {
  // The flag beside each order column means descending. The key is not among the terms:
  // ListStatements adds it last, in the direction of the last term, so titlesAscending turns the
  // key as well.
  return {"tbFile",
          "FID",
          {"FID", "FTitleName", "FDate"},
          {{"FType", "pic"}, {"FIsShare", true}},
          {{"FDate", true}, {"FTitleName", !titlesAscending}}};
}

const ListSqlWriter& sqliteWriter() {
  // The database is not kept here, so the returned reference must stay good without it. No
  // statement is run on it.
  return openSqlite("unused.sqlite3")->listWriter();
}
const ListSqlWriter& postgresWriter() {
  return openPostgres("postgresql:///unused")->listWriter();
}

// The type is compared through its folded key column, the flag directly. Tests append the rest of
// a statement to this text.
const char* const kSelect =
    "SELECT FID, FTitleName, FDate FROM tbFile WHERE FTypeKey = casefold(?) AND FIsShare = ?";
const char* const kCount =
    "SELECT count(*) FROM tbFile WHERE FTypeKey = casefold(?) AND FIsShare = ?";
// FID is added by ListStatements to make the order total; it follows the title's direction.
const char* const kOrder = " ORDER BY FDate DESC, FTitleName DESC, FID DESC";

// The statements that do not seek are the same on both stores; the keyset conditions differ.
TEST(ListStatementsTest, EachStoreWritesTheStatementsOfTwoTermsAndAFilter) {
  const Params filter = {"pic", true};
  // An anchor holds one value for each order term and then the key: date, title, FID.
  const std::vector<Value> anchor = {"2024", "b", 7};
  for (const ListSqlWriter* writer : {&sqliteWriter(), &postgresWriter()}) {
    const ListStatements statements(sharedPictures(), *writer);
    // Without an anchor there is no condition on the position, and an offset of 0 is left out of
    // the text.
    EXPECT_EQ(statements.window(filter, nullptr, {}, 51, 0).sql,
              std::string(kSelect) + kOrder + " LIMIT 51");
    // Each key to leave out gets a placeholder, and the offset is a parameter too, while the limit
    // is written into the text.
    const ListStatements::Statement skipping =
        statements.window(filter, nullptr, {12, 13}, 50, 100);
    EXPECT_EQ(skipping.sql,
              std::string(kSelect) + " AND FID NOT IN (?, ?)" + kOrder + " LIMIT 50 OFFSET ?");
    EXPECT_EQ(skipping.params, (Params{"pic", true, 12, 13, 100}));
    EXPECT_EQ(statements.count(filter).sql, kCount);
    // A comparison with null is never true in SQL, so a row with a null sort value could not be
    // placed before or after an anchor. This statement finds out whether there is one.
    EXPECT_EQ(statements.nullSortValue(filter)->sql,
              "SELECT 1 FROM tbFile WHERE FTypeKey = casefold(?) AND FIsShare = ? AND "
              "(FDate IS NULL OR FTitleName IS NULL) LIMIT 1");
    EXPECT_EQ(statements.rowByKey(filter, 7).sql, std::string(kSelect) + " AND FID = ?");
  }

  // SQLite: an expanded condition whose leading bound starts the scan of the index.
  const ListStatements sqlite(sharedPictures(), sqliteWriter());
  const ListStatements::Statement forwards = sqlite.window(filter, &anchor, {}, 50, 0);
  EXPECT_EQ(forwards.sql, std::string(kSelect) +
                              " AND FDate <= ? AND (FDate < ? OR (FDate = ? AND (FTitleName < ? "
                              "OR (FTitleName = ? AND (FID < ?)))))" +
                              kOrder + " LIMIT 50");
  // The date is bound three times, for the leading bound, the strict comparison and the tie. The
  // title is bound twice and the key once, since nothing comes after it.
  EXPECT_EQ(forwards.params, (Params{"pic", true, "2024", "2024", "2024", "b", "b", 7}));
  // Counting ahead turns every comparison round and needs no order.
  EXPECT_EQ(sqlite.countAhead(filter, anchor).sql,
            std::string(kCount) +
                " AND FDate >= ? AND (FDate > ? OR (FDate = ? AND (FTitleName > ? OR (FTitleName "
                "= ? AND (FID > ?)))))");

  // PostgreSQL: one comparison of rows when every term goes one way, else the expanded form.
  const ListStatements postgres(sharedPictures(), postgresWriter());
  const ListStatements::Statement rowForwards = postgres.window(filter, &anchor, {}, 50, 0);
  EXPECT_EQ(rowForwards.sql, std::string(kSelect) + " AND (FDate, FTitleName, FID) < (?, ?, ?)" +
                                 kOrder + " LIMIT 50");
  // The comparison of rows binds each anchor value just once.
  EXPECT_EQ(rowForwards.params, (Params{"pic", true, "2024", "b", 7}));
  const ListStatements::Statement rowBackwards = postgres.countAhead(filter, anchor);
  EXPECT_EQ(rowBackwards.sql, std::string(kCount) + " AND (FDate, FTitleName, FID) > (?, ?, ?)");
  // The dates fall while titles and keys rise, so no single row comparison fits and the expanded
  // form returns, with < for the date and > for the other two.
  const ListStatements mixed(sharedPictures(true), postgresWriter());
  EXPECT_EQ(mixed.window(filter, &anchor, {}, 50, 0).sql,
            std::string(kSelect) +
                " AND FDate <= ? AND (FDate < ? OR (FDate = ? AND (FTitleName > ? OR (FTitleName "
                "= ? AND (FID > ?))))) ORDER BY FDate DESC, FTitleName, FID LIMIT 50");
}

TEST(ListStatementsTest, WritesAndTheKeyMadeTotal) {
  // The empty filter leaves out WHERE altogether, and a term without a flag is ascending, as is
  // the key added to it.
  const ListStatements statements(
      {"tbFile", "FID", {"FID", "FTitleName", "FSize"}, {}, {{"FSize"}}}, sqliteWriter());
  EXPECT_EQ(statements.window({}, nullptr, {}, 50, 0).sql,
            "SELECT FID, FTitleName, FSize FROM tbFile ORDER BY FSize, FID LIMIT 50");
  EXPECT_EQ(statements.count({}).sql, "SELECT count(*) FROM tbFile");
  // The flags say which columns to write. FID is not flagged, so the database assigns it and
  // RETURNING hands it back. A written title brings its folded key along, which is why "Notes" is
  // bound twice.
  const ListStatements::Statement insert =
      statements.insert({Value(), "Notes", "12"}, {false, true, true});
  EXPECT_EQ(insert.sql,
            "INSERT INTO tbFile (FTitleName, FTitleKey, FSize) VALUES (?, casefold(?), ?) "
            "RETURNING FID");
  EXPECT_EQ(insert.params, (Params{"Notes", "Notes", "12"}));
  // With no column flagged there is no list to write, and the row is made of defaults.
  EXPECT_EQ(statements.insert({Value(), Value(), Value()}, {false, false, false}).sql,
            "INSERT INTO tbFile DEFAULT VALUES RETURNING FID");
  // The size is given but not flagged, so it stays out of the statement; the last argument is the
  // key of the row to change.
  const std::optional<ListStatements::Statement> update =
      statements.update({7, "Notes", "12"}, {false, true, false}, 7);
  EXPECT_EQ(update->sql, "UPDATE tbFile SET FTitleName = ?, FTitleKey = casefold(?) WHERE FID = ?");
  EXPECT_EQ(update->params, (Params{"Notes", "Notes", 7}));
  // With nothing flagged there is no statement at all, so the result must be tested before it is
  // used.
  EXPECT_FALSE(statements.update({7, "Notes", "12"}, {false, false, false}, 7));
  EXPECT_EQ(statements.remove(7).sql, "DELETE FROM tbFile WHERE FID = ?");
}

// Opens the connection while the fixture is constructed, so temp_ must stay declared before
// database_, which is initialised from it.
class ListStatementsOnStore : public testing_support::StoreTest {
 protected:
  ListStatementsOnStore() : temp_(GetParam()), database_(temp_.connect()) {}

  TempDatabase temp_;
  std::unique_ptr<Database> database_;
};

// Two dates and two titles for 24 pictures: every row ties with others on both terms, and only
// the key tells them apart. From each row, the window past it holds exactly the rows after it,
// and the count ahead of it is its place, whichever way the terms go.
TEST_P(ListStatementsOnStore, PastAndAheadOfEveryRowAmongTies) {
  using Entry = std::tuple<std::string, std::string, std::int64_t>;  // date, title, key
  std::vector<Entry> entries;
  database_->execute("BEGIN");
  // The pattern repeats every six rows: four rows each are ("2025", "b") and ("2024", "b"), eight
  // each ("2025", "a") and ("2024", "a").
  for (int i = 0; i < 24; ++i) {
    const std::string date = i % 2 ? "2024" : "2025", title = i % 3 ? "a" : "b";
    entries.emplace_back(
        date, title,
        database_->insertReturningKey("INSERT INTO tbFile (FTitleName, FDate, FType, FIsShare) "
                                      "VALUES (?, ?, 'pic', 1) RETURNING FID",
                                      {title, date}));
  }
  // This picture ties with others on date and title but is not shared, so it would spoil a window
  // or a count that forgot the filter.
  database_->insertReturningKey(
      "INSERT INTO tbFile (FTitleName, FDate, FType, FIsShare) VALUES ('a', '2024', 'pic', 0) "
      "RETURNING FID");
  database_->execute("COMMIT");

  for (bool titlesAscending : {false, true}) {
    SCOPED_TRACE(titlesAscending ? "titles ascending, keys too" : "all descending");
    std::vector<Entry> ordered = entries;
    // Sorts in memory the way the statement must: dates descending, titles by the flag, and keys
    // in the direction of the titles.
    std::sort(ordered.begin(), ordered.end(), [&](const Entry& a, const Entry& b) {
      if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
      if (std::get<1>(a) != std::get<1>(b))
        return titlesAscending ? std::get<1>(a) < std::get<1>(b) : std::get<1>(a) > std::get<1>(b);
      return titlesAscending ? std::get<2>(a) < std::get<2>(b) : std::get<2>(a) > std::get<2>(b);
    });
    const ListStatements statements(sharedPictures(titlesAscending), database_->listWriter());
    // The rows hold "pic"; the capitals show that the filter's value is folded.
    const Params filter = {"PIC", true};
    for (std::size_t place = 0; place < ordered.size(); ++place) {
      const auto& [date, title, key] = ordered[place];
      const std::vector<Value> anchor = {date, title, key};
      // The limit of 50 is more than the 24 rows, so nothing is cut off. Past the last row the
      // window must be empty.
      const ListStatements::Statement past = statements.window(filter, &anchor, {}, 50, 0);
      std::vector<std::int64_t> listed;
      for (const auto& row : database_->query(past.sql, past.params).rows)
        listed.push_back(row.at(0).asInt());
      std::vector<std::int64_t> expected;
      for (std::size_t after = place + 1; after < ordered.size(); ++after)
        expected.push_back(std::get<2>(ordered[after]));
      EXPECT_EQ(listed, expected) << "past row " << place;
      const ListStatements::Statement ahead = statements.countAhead(filter, anchor);
      // The row at place 0 has none ahead of it and the one at place 23 has 23.
      EXPECT_EQ(database_->query(ahead.sql, ahead.params).rows.at(0).at(0),
                Value(static_cast<std::int64_t>(place)));
    }
  }
}

// The statements are written from the query's shape: lists of one shape share them whatever
// their filter's values, and those of shapes no list uses any more go, but for the few kept.
TEST_P(ListStatementsOnStore, StatementsGoWithTheListsThatHoldThem) {
  // Earlier tests in the same process may have left statements in the cache, so the growth is
  // measured from here.
  const std::size_t before = ListStatements::alive();
  {
    std::vector<std::unique_ptr<DataSet>> lists;
    for (int owner = 0; owner < 100; ++owner) {
      lists.push_back(std::make_unique<DataSet>(*database_));
      // The owner differs from list to list, but it is a parameter and not part of the shape.
      lists.back()->open(
          {"tbFile", "FID", {"FID", "FOwner"}, {{"FOwner", std::to_string(owner)}}, {}});
    }
    EXPECT_LE(ListStatements::alive(), before + 1) << "one set for a hundred owners";
  }
  const char* const optional[] = {"FTitleName", "FResName", "FPlayURL", "FSize",
                                  "FDate",      "FType",    "FIsShare", "FOwner"};
  DataSet held(*database_);
  // Stays open through the loop below, which opens far more shapes than are kept.
  held.open({"tbFile", "FID", {"FID"}, {{"FType", "held"}}, {}});
  for (unsigned shape = 1; shape < 200; ++shape) {
    ListQuery query{"tbFile", "FID", {"FID"}, {{"FOwner", "user" + std::to_string(shape)}}, {}};
    for (unsigned column = 0; column < 8; ++column) {
      // Each bit of the number picks one column, so every shape is different: shape 5 has bits 0
      // and 2 set and adds FTitleName and FPlayURL.
      if (shape >> column & 1) query.columns.emplace_back(optional[column]);
    }
    // Destroyed at the end of each round, which lets go of its statements; from then on only the
    // cache can hold them.
    DataSet list(*database_);
    list.open(query);
    EXPECT_EQ(list.recordCount(), 0u);
  }
  EXPECT_LE(ListStatements::alive(), kKeptListStatements + 1)
      << "those kept for reuse and the one a list holds";
  EXPECT_EQ(held.recordCount(), 0u)
      << "the held list's statements outlive their place in the cache";
  held.requery();
  EXPECT_TRUE(held.isOpen());
}

// Every session's list asks for its statements on the thread that runs the session's event.
TEST(ListStatementsTest, ListsOnManyThreadsShareAndReleaseTheirStatements) {
  TempDatabase temp;
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int thread = 0; thread < 4; ++thread) {
    // Each thread has a connection of its own, so only the statements are shared. The number is
    // captured by value because the loop changes it.
    threads.emplace_back([&temp, thread] {
      auto database = temp.connect();
      for (int open = 0; open < 100; ++open) {
        DataSet list(*database);
        // Half the opens share one shape, the others spread over eight more.
        ListQuery query = ownList("doc", "user" + std::to_string(open));
        if (open % 2) {
          // Leaves one to eight of the nine columns. On odd opens thread 0 gets 2, 4, 6 or 8 and
          // thread 1 gets 1, 3, 5 or 7, so threads 0 and 2 meet on the same shapes, as do 1 and 3.
          query.columns.resize(1 + static_cast<std::size_t>(thread + open) % 8);
          query.order.clear();
        }
        list.open(query);
        EXPECT_EQ(list.recordCount(), 0u);
      }
    });
  }
  // All lists are gone once the threads have ended, so the count below can include only what is
  // kept for reuse.
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(ListStatements::alive(), kKeptListStatements);
}

// Why PostgreSQL writes its own keyset condition: the comparison of rows is a bound of the scan of
// the list's index, where the expanded form bounds the date only and filters the ties of the
// anchor out one by one.
TEST(ListStatementsPostgresPlanTest, AWindowPastAnotherIsOneRangeOfTheIndex) {
  SKIP_UNLESS_STORE_AVAILABLE(testing_support::StoreEngine::Postgres);
  TempDatabase temp(testing_support::StoreEngine::Postgres);
  auto database = temp.connect();
  // 5000 rows over 60 different dates put about 83 rows on each date, enough ties for the key to
  // matter.
  database->execute(
      "INSERT INTO tbFile (FTitleName, FDate, FType, FOwner) SELECT 't' || i, "
      "'2024-01-01 00:00:' || lpad((i % 60)::text, 2, '0'), 'doc', 'bob' "
      "FROM generate_series(1, 5000) AS i");
  // Gives the planner statistics on the new rows, on which its choice of plan depends.
  database->execute("ANALYZE tbFile");
  const ListQuery own = ownList("doc", "bob");
  const ListStatements statements(own, database->listWriter());
  const std::vector<Value> anchor = {"2024-01-01 00:00:30", 2000};
  // The filter values go in the order of the query's filter: category first, then owner.
  const ListStatements::Statement window = statements.window(
      {own.filter[0].value, own.filter[1].value}, &anchor, {}, DataSet::kWindowRows, 0);
  std::string plan;
  for (const auto& row : database->query("EXPLAIN " + window.sql, window.params).rows)
    plan += row.at(0).asText() + "\n";
  SCOPED_TRACE(plan);
  // Reading the index backwards already gives the descending order, so no sort is needed.
  // PostgreSQL folds unquoted names to lower case, hence the spelling.
  EXPECT_NE(plan.find("Index Scan Backward using ixfileowned"), std::string::npos);
  EXPECT_NE(plan.find("ROW(fdate, fid) < ROW("), std::string::npos);
  // A "Filter" line would mean that rows are read from the index and then thrown away; without
  // one, every condition bounds the scan.
  EXPECT_EQ(plan.find("Filter"), std::string::npos);
  EXPECT_EQ(plan.find("Sort"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothStores, ListStatementsOnStore,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace store
