#include "StoredNames.h"

#include <cstdio>
#include <ctime>

namespace catalogue {

namespace {

std::tm localTime(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

std::string clientTitle(std::string_view sentName) {
  auto cut = sentName.find_last_of("\\:/");
  return std::string(cut == std::string_view::npos ? sentName : sentName.substr(cut + 1));
}

std::string titleProblem(std::string_view title) {
  if (title.empty()) return "上传失败：文件名为空.";
  for (unsigned char c : title) {
    if (c < 0x20 || c == 0x7f) return "上传失败：文件名含有控制字符.";
  }
  return {};
}

std::string lowerExtension(std::string_view title) {
  auto dot = title.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(title.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string storedName(std::chrono::system_clock::time_point when, std::string_view extension) {
  std::tm t = localTime(when);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
  char digits[80];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d%03d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<int>(ms.count()));
  return digits + std::string(extension);
}

std::string entryTime(std::chrono::system_clock::time_point when) {
  std::tm t = localTime(when);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace catalogue
