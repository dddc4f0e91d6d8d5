/*
 * Turns a stored byte count into megabyte text: parses it strictly, prints the quotient to 15
 * significant digits and cuts the string.
 */
#include "SizeText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace forms {

namespace {

// A value rounded to 15 significant digits, positional, without trailing zeros.
std::string fifteenDigits(double value) {
  // log10(0) is minus infinity, which has no int value.
  if (value == 0) return "0";
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  int decimals = exponent >= 14 ? 0 : 14 - exponent;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text(buffer);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

std::string sizeText(std::string_view storedSize) {
  if (storedSize.empty()) return {};
  std::int64_t bytes = 0;
  auto [end, error] =
      std::from_chars(storedSize.data(), storedSize.data() + storedSize.size(), bytes);
  // from_chars stops at a stray character without an error, so "12a" shows only in end.
  if (error != std::errc() || end != storedSize.data() + storedSize.size()) return {};
  std::string text = fifteenDigits(static_cast<double>(bytes) / 1024 / 1024);
  auto point = text.find('.');
  // The min keeps "1.5" from being padded with a NUL.
  if (point != std::string::npos) text.resize(std::min(text.size(), point + 3));
  return text;
}

}  // namespace forms
