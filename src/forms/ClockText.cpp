#include "ClockText.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace forms {

std::string weekDayName(int weekDay) {
  static const std::array<const char*, 7> names = {"星期日", "星期一", "星期二", "星期三",
                                                   "星期四", "星期五", "星期六"};
  if (weekDay < 0 || weekDay > 6) throw std::out_of_range("weekday " + std::to_string(weekDay));
  return names[weekDay];
}

std::string clockText(const std::tm& t) {
  char date[64], time[32];
  std::snprintf(date, sizeof date, "%04d年%02d月%02d日  ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday);
  std::snprintf(time, sizeof time, "  %02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return date + weekDayName(t.tm_wday) + time;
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
