#include "dav/Dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace dav {
namespace {

// What mktime makes of a date in the server's zone, as the door did before it kept the offsets.
std::time_t byMktime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// In a zone with daylight saving time, on both sides of its changes and in the same hours of
// other days (the slot of an hour must not answer for another), the offset is mktime's.
TEST(Dates, CatalogueDatesReadAsMktimeReadsThemAcrossDaylightSavingTime) {
  const char* before = std::getenv("TZ");
  const std::string kept = before ? before : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  for (const auto& [month, day] : {std::pair{3, 30}, {3, 31}, {10, 26}, {10, 27}, {7, 1}, {1, 1}}) {
    for (int hour : {0, 1, 3, 4, 12, 23}) {
      char text[20];
      std::snprintf(text, sizeof text, "2025-%02d-%02d %02d:17:09", month, day, hour);
      EXPECT_EQ(catalogueDate(text), byMktime(2025, month, day, hour, 17, 9)) << text;
    }
  }
  if (before) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(Dates, OnlyCatalogueDatesAreRead) {
  for (const char* text :
       {"", "2025-01-01", "2025-13-01 00:00:00", "2025-02-30 00:00:00", "2025-01-01T00:00:00",
        "2025-01-01 24:00:00", "20x5-01-01 00:00:00", "2025-01-01 00:00:00 "}) {
    EXPECT_FALSE(catalogueDate(text)) << text;
  }
}

TEST(Dates, Rfc3339IsInUtc) {
  EXPECT_EQ(rfc3339(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(rfc3339(1735689599), "2024-12-31T23:59:59Z");
}

}  // namespace
}  // namespace dav
