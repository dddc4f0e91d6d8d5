#include "HttpDate.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace http {
namespace {

constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<int> monthIndex(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

// "Sun, 06 Nov 1994 08:49:37 GMT": every number has its fixed count of digits, which sscanf's
// widths alone do not hold to (they take a sign, as in the year "-994").
bool hasFixdateDigits(std::string_view text) {
  constexpr std::string_view kShape = "Ddd, 00 Mmm 0000 00:00:00 GMT";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if ((kShape[i] == '0') != digit) return false;
  }
  return true;
}

}  // namespace

// By the calendar's arithmetic rather than gmtime_r, which takes the C library's one time-zone
// lock: a listing of many files formats a date for each, on every worker thread at once.
std::string formatHttpDate(std::time_t time) {
  namespace chrono = std::chrono;
  const chrono::sys_seconds seconds{chrono::seconds(time)};
  const chrono::sys_days day = chrono::floor<chrono::days>(seconds);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss clock{seconds - day};
  // Written digit by digit: snprintf's formatting was most of the work.
  std::string text;
  text.reserve(29);
  auto digits = [&text](long long value, int width) {
    char reversed[20];
    int count = 0;
    for (; count < width || value > 0; value /= 10) {
      reversed[count++] = static_cast<char>('0' + value % 10);
    }
    while (count > 0) text += reversed[--count];
  };
  text += kDays[chrono::weekday(day).c_encoding()];
  text += ", ";
  digits(static_cast<unsigned>(date.day()), 2);
  text += ' ';
  text += kMonths[static_cast<unsigned>(date.month()) - 1];
  text += ' ';
  digits(static_cast<int>(date.year()), 4);
  text += ' ';
  digits(clock.hours().count(), 2);
  text += ':';
  digits(clock.minutes().count(), 2);
  text += ':';
  digits(clock.seconds().count(), 2);
  text += " GMT";
  return text;
}

std::optional<std::time_t> parseHttpDate(std::string_view text) {
  if (!hasFixdateDigits(text)) return std::nullopt;
  const std::string copy{text};
  char day[4] = {};
  char month[4] = {};
  std::tm tm{};
  int consumed = 0;
  const int fields =
      std::sscanf(copy.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", day,
                  &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed);
  if (fields != 7 || consumed != static_cast<int>(copy.size())) return std::nullopt;
  const auto monthNumber = monthIndex(month);
  if (!monthNumber) return std::nullopt;
  tm.tm_mon = *monthNumber;
  tm.tm_year -= 1900;
  return timegm(&tm);
}

}  // namespace http
