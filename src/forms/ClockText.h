// The page clock: "2019年07月18日  星期四  14:05:09".
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace forms {

// The Chinese name of a weekday, 0 being Sunday as in std::tm::tm_wday.
std::string weekDayName(int weekDay);

// The clock text of a local time.
std::string clockText(const std::tm& local);

// The local time of a moment, and now.
std::tm localTime(std::chrono::sys_seconds moment);
std::tm localNow();

}  // namespace forms
