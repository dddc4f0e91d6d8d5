/*
 * Turns the catalogue's local date text into a time, and a time into UTC text. catalogueDate()
 * checks the text, counts its seconds as if they were UTC, then subtracts the zone's offset, which
 * it takes from one table shared by the whole process. The table asks mktime only when its slot
 * holds no answer for the date's hour. rfc3339() works by calendar arithmetic alone and touches no
 * shared state.
 */
#include "Dates.h"

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace dav {

namespace {

namespace chrono = std::chrono;

// The local time's offset from UTC by the hour of local time it holds for, worked out once by
// mktime and kept in a table of slots that any thread reads and writes without a lock: each
// slot is one word, the hour and the offset packed (0: empty), so a read never sees half of
// another's write. A slot another hour took is worked out again.
class HourOffsets {
 public:
  std::int64_t offsetAt(std::int64_t localSeconds, const std::tm& fields) {
    const std::int64_t hour = floorDiv(localSeconds, 3600);
    // Hours 4096 apart share a slot, so the hour kept in the word is compared before its offset is
    // used. Relaxed order is enough, since that one word is all that passes between threads.
    std::atomic<std::uint64_t>& slot = slots_[static_cast<std::uint64_t>(hour) % kSlots];
    const std::uint64_t held = slot.load(std::memory_order_relaxed);
    if (held != 0 && (held >> 24) == static_cast<std::uint64_t>(hour + kHourBias)) {
      return static_cast<std::int64_t>(held & 0xFFFFFF) - kOffsetBias;
    }
    // A copy, because mktime writes to its argument. The offset at minute 0 stands for the whole
    // hour, and tm_isdst = -1 leaves daylight saving time to the library.
    std::tm start = fields;
    start.tm_min = 0;
    start.tm_sec = 0;
    start.tm_isdst = -1;
    const std::time_t utc = std::mktime(&start);
    const std::int64_t offset = hour * 3600 - static_cast<std::int64_t>(utc);
    // A result of -1, or an offset too wide for the low 24 bits, is not kept, so the next date of
    // that hour asks mktime again.
    if (utc != static_cast<std::time_t>(-1) && offset > -kOffsetBias && offset < kOffsetBias) {
      slot.store((static_cast<std::uint64_t>(hour + kHourBias) << 24) |
                     static_cast<std::uint64_t>(offset + kOffsetBias),
                 std::memory_order_relaxed);
    }
    return offset;
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  static constexpr std::int64_t kHourBias = std::int64_t{1} << 32;
  // The biases keep both packed parts positive: an offset of -3600 is held as 8388608 - 3600 =
  // 8385008.
  static constexpr std::int64_t kOffsetBias = std::int64_t{1} << 23;

  // Rounds down, for a positive b, where plain division rounds towards zero: -1 / 3600 is 0 with
  // remainder -1, which gives hour -1, so times before 1970 fall in their own hour.
  static std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b < 0 ? 1 : 0);
  }

  std::array<std::atomic<std::uint64_t>, kSlots> slots_{};
};

HourOffsets& hourOffsets() {
  static HourOffsets offsets;
  return offsets;
}

bool readNumber(std::string_view text, std::size_t from, std::size_t length, int& out) {
  const char* begin = text.data() + from;
  // from_chars skips no blanks and must use up the whole field, so " 1" and "1 " are both refused.
  const auto [end, error] = std::from_chars(begin, begin + length, out);
  return error == std::errc() && end == begin + length;
}

}  // namespace

std::optional<std::time_t> catalogueDate(std::string_view date) {
  // The length is tested first, which keeps every fixed index below within the text.
  if (date.size() != 19 || date[4] != '-' || date[7] != '-' || date[10] != ' ' || date[13] != ':' ||
      date[16] != ':') {
    return std::nullopt;
  }
  std::tm fields{};
  if (!readNumber(date, 0, 4, fields.tm_year) || !readNumber(date, 5, 2, fields.tm_mon) ||
      !readNumber(date, 8, 2, fields.tm_mday) || !readNumber(date, 11, 2, fields.tm_hour) ||
      !readNumber(date, 14, 2, fields.tm_min) || !readNumber(date, 17, 2, fields.tm_sec)) {
    return std::nullopt;
  }
  const chrono::year_month_day day{chrono::year(fields.tm_year),
                                   chrono::month(static_cast<unsigned>(fields.tm_mon)),
                                   chrono::day(static_cast<unsigned>(fields.tm_mday))};
  if (!day.ok() || fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 60) {
    return std::nullopt;
  }
  const std::int64_t local = chrono::sys_days(day).time_since_epoch().count() * 86400 +
                             std::int64_t{fields.tm_hour} * 3600 +
                             std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
  // std::tm counts years from 1900 and months from 0, while the calendar types above needed the
  // written numbers, so this comes after them.
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  return static_cast<std::time_t>(local - hourOffsets().offsetAt(local, fields));
}

std::string rfc3339(std::time_t time) {
  const chrono::sys_seconds seconds{chrono::seconds(time)};
  // Floor, not truncation: -1 falls on 1969-12-31 and leaves 23:59:59 of that day.
  const chrono::sys_days day = chrono::floor<chrono::days>(seconds);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss clock{seconds - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace dav
