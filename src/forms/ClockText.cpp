#include "ClockText.h"

#include <array>
#include <stdexcept>

namespace forms {

std::string weekDayName(int weekDay) {
  static const std::array<const char*, 7> names = {"星期日", "星期一", "星期二", "星期三",
                                                   "星期四", "星期五", "星期六"};
  if (weekDay < 0 || weekDay > 6) throw std::out_of_range("weekday " + std::to_string(weekDay));
  return names[weekDay];
}

namespace {

// `value` in at least `width` digits, zeros in front; as "%0*d" writes a field of a valid std::tm.
void appendPadded(std::string& out, int value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

// Written field by field: the clock of every open page is written each second.
std::string clockText(const std::tm& t) {
  std::string text;
  text.reserve(48);
  appendPadded(text, t.tm_year + 1900, 4);
  text += "年";
  appendPadded(text, t.tm_mon + 1, 2);
  text += "月";
  appendPadded(text, t.tm_mday, 2);
  text += "日  ";
  text += weekDayName(t.tm_wday);
  text += "  ";
  appendPadded(text, t.tm_hour, 2);
  text += ':';
  appendPadded(text, t.tm_min, 2);
  text += ':';
  appendPadded(text, t.tm_sec, 2);
  return text;
}

std::tm localTime(std::chrono::sys_seconds moment) {
  const std::time_t time = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

std::tm localNow() {
  return localTime(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

}  // namespace forms
