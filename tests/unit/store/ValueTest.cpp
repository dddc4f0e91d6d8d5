/*
 * Checks how a stored value of each kind reads as text, integer and boolean, and that two values
 * are equal only if their kinds match too.
 */
#include "store/Value.h"

#include <gtest/gtest.h>

namespace store {
namespace {

struct Conversion {
  Value value;
  std::string text;
  std::int64_t integer;
  bool boolean;
};

TEST(ValueTest, ConvertsEachKind) {
  // The boolean of a text does not follow from its integer: "12345" reads as 12345 but false,
  // "TRUE" as 0 but true. 9007199254740993 is 2^53 + 1, which a detour through double would round.
  const Conversion cases[] = {
      {Value(), "", 0, false},
      {Value(true), "1", 1, true},
      {Value(false), "0", 0, false},
      {Value(-42), "-42", -42, true},
      {Value(std::int64_t{9007199254740993}), "9007199254740993", 9007199254740993, true},
      {Value(2.5), "2.5", 2, true},
      {Value("12345"), "12345", 12345, false},
      {Value("1"), "1", 1, true},
      {Value("TRUE"), "TRUE", 0, true},
      {Value("abc"), "abc", 0, false},
      {Value(""), "", 0, false},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.asText(), c.text);
    // Asks a temporary copy, so c.value stays whole for the checks below.
    EXPECT_EQ(Value(c.value).asText(), c.text) << "from a value that goes";
    EXPECT_EQ(c.value.asInt(), c.integer);
    EXPECT_EQ(c.value.asBool(), c.boolean);
  }
}

TEST(ValueTest, EqualOnlyWithSameKindAndValue) {
  EXPECT_EQ(Value(), Value(nullptr));
  EXPECT_EQ(Value("a"), Value(std::string("a")));
  EXPECT_EQ(Value(7), Value(std::int64_t{7}));
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(Value(""), Value());
  EXPECT_TRUE(Value().isNull());
  EXPECT_FALSE(Value("").isNull());
}

}  // namespace
}  // namespace store
