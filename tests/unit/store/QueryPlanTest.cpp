#include <gtest/gtest.h>

#include <cstdio>

#include "EntryLists.h"
#include "TempDatabase.h"
#include "store/DataSet.h"
#include "store/DavStatements.h"
#include "store/ListStatements.h"
#include "store/Statements.h"

namespace store {
namespace {

const char* const kTypes[] = {"doc", "pic", "music", "video", "other"};

void fillCatalogue(Database& database, int rows) {
  // A cache that holds the whole transaction keeps its pages from spilling to the log midway.
  database.execute("PRAGMA cache_size = -524288");
  database.execute("BEGIN");
  for (int i = 0; i < rows; ++i) {
    char date[32];
    std::snprintf(date, sizeof date, "20%02d-%02d-%02d %02d:%02d:%02d", 10 + i % 15, 1 + i % 12,
                  1 + i % 28, i % 24, i % 60, (i / 60) % 60);
    database.execute(
        "INSERT INTO tbFile (FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, "
        "FOwner) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {"title " + std::to_string(i), std::to_string(i) + ".bin", "", std::to_string(i * 7), date,
         kTypes[i % 5], i % 3 == 0, "user" + std::to_string(i % 1000)});
  }
  database.execute("COMMIT");
}

std::string planOf(Database& database, const std::string& sql, const Params& params) {
  std::string plan;
  for (const auto& row : database.query("EXPLAIN QUERY PLAN " + sql, params).rows)
    plan += row.back().asText() + "\n";
  return plan;
}

// The lists, the upload's search for an entry it replaces, which runs at every completion, and
// the WebDAV door's listing of a folder.
TEST(QueryPlanTest, CatalogueQueriesUseAnIndexForFilterAndOrder) {
  TempDatabase temp;
  auto database = temp.connect();
  fillCatalogue(*database, 1'000'000);
  ASSERT_EQ(database->query("SELECT count(*) FROM tbFile").rows.at(0).at(0), Value(1'000'000));

  // The lists' first windows, as DataSet reads them.
  auto firstWindow = [&](const ListQuery& list) {
    const ListStatements statements(list, database->listWriter());
    ListStatements::Statement first = statements.window(
        {list.filter[0].value, list.filter[1].value}, nullptr, {}, DataSet::kWindowRows + 1, 0);
    return first;
  };
  const ListStatements::Statement shared = firstWindow(sharedList("MUSIC"));
  const ListStatements::Statement own = firstWindow(ownList("Pic", "USER6"));
  const std::string sameUpload = sql::kSameUpload;
  const std::string entriesIn = sql::kEntriesIn;
  const std::string entriesTitled = sql::kEntriesTitled;
  struct List {
    std::string sql;
    Params params;
    std::string index;
  };
  for (const List& list :
       {List{shared.sql, shared.params, "ixFileShared"}, List{own.sql, own.params, "ixFileOwned"},
        List{sameUpload, {"Title 1007", "7049", "USER7"}, "ixFileTitle"},
        List{entriesIn, {"USER7", "Doc", 0}, "ixFileInFolder"},
        List{entriesTitled, {"USER7", "Title 1007"}, "ixFileTitle"}}) {
    std::string plan = planOf(*database, list.sql, list.params);
    SCOPED_TRACE(plan);
    EXPECT_EQ(plan.find("SCAN tbFile"), std::string::npos);
    EXPECT_EQ(plan.find("USE TEMP B-TREE"), std::string::npos);
    EXPECT_NE(plan.find("SEARCH tbFile USING INDEX " + list.index), std::string::npos);
  }

  // The key indexes find the rows whatever the letter case of the parameters.
  DataSet list(*database);
  list.open(ownList("Pic", "USER6"));
  EXPECT_EQ(list.recordCount(), 1000u);
  list.open(sharedList("MUSIC"));
  EXPECT_EQ(list.recordCount(), 66'666u);
  EXPECT_EQ(database->query(sameUpload, {"Title 1007", "7049", "USER7"}).rows.size(), 1u);
  EXPECT_EQ(database->query(sameUpload, {"Title 1007", "7050", "USER7"}).rows.size(), 0u);
  EXPECT_EQ(database->query(entriesIn, {"USER6", "PIC", 0}).rows.size(), 1000u);
  EXPECT_EQ(database->query(entriesTitled, {"USER7", "TITLE 1007"}).rows.size(), 1u);
}

}  // namespace
}  // namespace store
