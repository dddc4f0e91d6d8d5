// Small bridges between Beast 1.74's types and the standard library's.
#pragma once

#include "Message.h"

#include <algorithm>
#include <string_view>

namespace http {

// Beast 1.74 uses boost::string_view throughout.
inline std::string_view toStd(beast::string_view text) {
  return {text.data(), text.size()};
}
inline beast::string_view toBeast(std::string_view text) {
  return {text.data(), text.size()};
}

// ASCII letters compared without case. Beast 1.74's iequals reads one byte past both texts when
// they differ in case, so text that ends where its memory ends goes through this instead.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether the client asked to keep the connection open, by the rules Beast applies to whole
// messages only: HTTP/1.1 unless "Connection: close", HTTP/1.0 only with "keep-alive".
inline bool keepsAlive(const RequestHeader& request) {
  const auto connection = request.find(bhttp::field::connection);
  if (request.version() < 11) {
    return connection != request.end() &&
           bhttp::token_list{connection->value()}.exists("keep-alive");
  }
  return connection == request.end() || !bhttp::token_list{connection->value()}.exists("close");
}

}  // namespace http
