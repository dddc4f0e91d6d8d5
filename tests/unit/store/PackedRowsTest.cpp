/*
 * Packs rows of mixed values into a PackedRows and reads them back whole and one by one, expecting
 * equal values, then asks for places that do not exist.
 */
#include "store/PackedRows.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace store {
namespace {

using Row = PackedRows::Row;

TEST(PackedRowsTest, GivesBackEveryKindOfValueByPlace) {
  const std::string longText(300, 'x');
  // The negative number is one past 2^53 in size, so a detour through a double would change it.
  const Row first = {Value(7),    Value("影片 第一集.mp4"),
                     Value(),     Value(2.5),
                     Value(true), Value(std::int64_t{-9007199254740993}),
                     Value(""),   Value(longText)};
  const Row second = {Value(3),     Value("b"),
                      Value(false), Value(0.0),
                      Value(),      Value(std::numeric_limits<std::int64_t>::min()),
                      Value("x"),   Value(std::numeric_limits<std::int64_t>::max())};
  const Row empty;
  // The empty row in the middle shows that the rows after it are still found at their places.
  const PackedRows rows({first, empty, second});
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows.row(0), first);
  EXPECT_EQ(rows.row(1), empty);
  EXPECT_EQ(rows.row(2), second);
  for (std::size_t column = 0; column < first.size(); ++column) {
    EXPECT_EQ(rows.value(0, column), first[column]) << column;
    EXPECT_EQ(rows.value(2, column), second[column]) << column;
  }
  // A column past the end of a row reads as null, while a row past the end throws.
  EXPECT_TRUE(rows.value(0, first.size()).isNull());
  EXPECT_TRUE(rows.value(1, 0).isNull());
}

TEST(PackedRowsTest, APlacePastTheLastRowIsTold) {
  const PackedRows rows({{Value(5)}});
  EXPECT_THROW(rows.row(1), std::out_of_range);
  EXPECT_THROW(rows.value(1, 0), std::out_of_range);
  EXPECT_EQ(PackedRows().size(), 0U);
  EXPECT_THROW(PackedRows().row(0), std::out_of_range);
}

}  // namespace
}  // namespace store
