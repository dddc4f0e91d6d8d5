/*
 * Converts between 16 bytes and their hex text, high digit first, accepting only the form that
 * text() writes.
 */
#include "Hex128.h"

namespace ui {

namespace {

// Upper-case digits give -1 like any other character, so a value has exactly one accepted text.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Hex128> Hex128::parse(std::string_view text) {
  Hex128 value;
  if (text.size() != value.bytes.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < value.bytes.size(); ++i) {
    const int high = digitValue(text[2 * i]), low = digitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "af" gives 10 * 16 + 15 = 175, and text() splits 175 back into 10 and 15.
    value.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return value;
}

std::string Hex128::text() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace ui
