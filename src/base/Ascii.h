// Texts compared and trimmed by the ASCII rules that protocols and file formats use, whatever the
// process's locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace base {

// `c` with an ASCII capital letter lowered; every other byte as it is.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are the same bytes once ASCII letters are lowered in both. Reads no byte
// outside either text (Beast 1.74's iequals reads one past both when they differ in case).
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// `s` without the spaces and tabs at either end: header values read with the optional white
// space around them removed (RFC 9110 OWS).
constexpr std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace base
