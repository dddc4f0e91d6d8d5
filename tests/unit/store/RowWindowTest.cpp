#include "store/RowWindow.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace store {
namespace {

using Row = RowWindow::Row;

TEST(RowWindowTest, GivesBackEveryKindOfValueByKey) {
  const std::string longText(300, 'x');
  const Row first = {Value(7),    Value("影片 第一集.mp4"),
                     Value(),     Value(2.5),
                     Value(true), Value(std::int64_t{-9007199254740993}),
                     Value(""),   Value(longText)};
  const Row second = {Value(3), Value("b"), Value(false), Value(0.0),
                      Value(),  Value(1),   Value("x"),   Value("y")};
  const RowWindow window({{7, first}, {3, second}});
  EXPECT_EQ(window.size(), 2U);
  EXPECT_EQ(window.row(7), first);
  EXPECT_EQ(window.row(3), second);
  for (std::size_t column = 0; column < first.size(); ++column) {
    EXPECT_EQ(window.value(7, column), first[column]) << column;
  }
  EXPECT_TRUE(window.value(7, first.size()).isNull());
}

TEST(RowWindowTest, OfTwoRowsWithOneKeyTheLaterCountsAndMissingKeysAreTold) {
  const RowWindow window(
      {{5, {Value(5), Value()}}, {9, {Value(9)}}, {5, {Value(5), Value("found")}}});
  EXPECT_EQ(window.size(), 2U);
  EXPECT_EQ(window.value(5, 1), Value("found"));
  EXPECT_TRUE(window.contains(9));
  EXPECT_FALSE(window.contains(6));
  EXPECT_THROW(window.row(6), std::out_of_range);
  EXPECT_EQ(RowWindow().size(), 0U);
  EXPECT_FALSE(RowWindow().contains(0));
}

}  // namespace
}  // namespace store
