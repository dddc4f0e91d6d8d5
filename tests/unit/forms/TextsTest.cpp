// The size column's text and the clock's text.
#include "forms/ClockText.h"
#include "forms/SizeText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using forms::sizeText;

TEST(SizeText, TableOfSizes) {
  struct Case {
    // A byte count as text. What is shown is that count divided by 1048576.
    std::string stored;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"0", "0"},
      {"100", "0.00"},
      {"10486", "0.01"},
      {"104857", "0.09"},
      {"1048576", "1"},
      {"1572864", "1.5"},
      {"2097151", "1.99"},
      {std::to_string(3 * 1048576LL + 1), "3.00"},
      {std::to_string(1024 * 1048576LL + 1), "1024.00"},
      {std::to_string(5120 * 1048576LL), "5120"},
      {"2147483648", "2048"},
      {"4294967296", "4096"},
      {std::to_string(INT64_MAX), "8796093022208"},
      {"1", "0.00"},
  };
  // An exact quotient drops its trailing zeros, so 1572864 shows 1.5, while an inexact one keeps
  // two digits, so 3 * 1048576 + 1 shows 3.00. INT64_MAX is 2^63 - 1, whose nearest double is
  // 2^63, and that divided by 2^20 gives the 8796093022208 expected.
  for (const auto& c : cases) EXPECT_EQ(sizeText(c.stored), c.shown) << "FSize " << c.stored;
}

TEST(SizeText, EveryByteCountBelowAHundredthShowsZeroPointZeroZero) {
  // A hundredth of 1048576 is 10485.76, so 10485 is the last count below it.
  for (int bytes = 1; bytes <= 10485; ++bytes) {
    ASSERT_EQ(sizeText(std::to_string(bytes)), "0.00") << bytes;
  }
}

TEST(SizeText, NeverMoreThanTwoDecimalsAndNeverRoundedUp) {
  // The odd step shares no factor with 1048576, so the samples fall on changing fractions.
  for (std::int64_t bytes = 10486; bytes < 40 * 1048576LL; bytes += 99991) {
    std::string text = sizeText(std::to_string(bytes));
    auto point = text.find('.');
    if (point != std::string::npos) {
      ASSERT_LE(text.size() - point - 1, 2U) << bytes;
    }
    ASSERT_LE(std::stod(text), bytes / 1048576.0) << bytes;
  }
}

TEST(SizeText, ValuesThatAreNotWholeByteCountsShowBlank) {
  // The blank before 12 matters, since std::stoll would skip it.
  for (const char* stored : {"abc", "12x", "1.5", " 12"}) EXPECT_EQ(sizeText(stored), "") << stored;
}

TEST(ClockText, EveryWeekdayWithTwoSpacesAroundIt) {
  const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  for (int day = 0; day < 7; ++day) {
    std::tm t{};
    t.tm_year = 2019 - 1900;
    // Months count from 0, so 6 is July.
    t.tm_mon = 6;
    t.tm_mday = 14 + day;  // 14 July 2019 was a Sunday
    // Set by hand, as no mktime call derives it from the date.
    t.tm_wday = day;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(forms::clockText(t),
              "2019年07月" + std::to_string(14 + day) + "日  " + names[day] + "  04:05:09");
  }
}

}  // namespace
