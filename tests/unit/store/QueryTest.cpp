#include "store/Query.h"

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "store/Statements.h"

namespace store {
namespace {

class QueryTest : public testing_support::StoreTest {};

TEST_P(QueryTest, WalksTheResultAndNamesUnknownFields) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  Query query(*database);
  EXPECT_EQ(query.execute("INSERT INTO tbUser (FUser, FPSW, FUserKey) "
                          "VALUES (?1, ?2, casefold(?1)), (?3, ?4, casefold(?3))",
                          {"amy", "1", "ben", "2"}),
            2);

  query.open("SELECT FUser, FPSW FROM tbUser ORDER BY FUser");
  EXPECT_TRUE(query.isOpen());
  EXPECT_EQ(query.recordCount(), 2u);
  std::vector<std::string> seen;
  for (; !query.eof(); query.next()) seen.push_back(query.field("FUser").asText());
  EXPECT_EQ(seen, (std::vector<std::string>{"amy", "ben"}));
  EXPECT_TRUE(query.field("FPSW").isNull()) << "fields read null past the end";
  query.next();
  EXPECT_TRUE(query.eof());

  try {
    query.field("FPassword");
    FAIL();
  } catch (const StoreError& error) {
    EXPECT_STREQ(error.what(), "no such field: FPassword");
  }

  query.close();
  EXPECT_FALSE(query.isOpen());
  EXPECT_EQ(query.recordCount(), 0u);
  EXPECT_TRUE(query.eof());
}

TEST_P(QueryTest, EmptyResultIsAtEofWithKnownColumns) {
  TempDatabase temp(GetParam());
  auto database = temp.connect();
  Query query(*database);
  query.open("SELECT FUser FROM tbUser WHERE FUser = ?", {"nobody"});
  EXPECT_TRUE(query.eof());
  EXPECT_EQ(query.recordCount(), 0u);
  EXPECT_EQ(query.field("FUser").asText(), "");
}

INSTANTIATE_TEST_SUITE_P(BothStores, QueryTest, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace store
