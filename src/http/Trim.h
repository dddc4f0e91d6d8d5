// Header values are read with the optional white space around them removed (RFC 9110 OWS).
#pragma once

#include <string_view>

namespace http {

// `s` without the spaces and tabs at either end.
inline std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace http
