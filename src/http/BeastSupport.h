// Small bridges between Beast 1.74's types and the standard library's.
#pragma once

#include "Message.h"

#include <string_view>

namespace http {

// Beast 1.74 uses boost::string_view throughout.
inline std::string_view toStd(beast::string_view text) {
  return {text.data(), text.size()};
}
inline beast::string_view toBeast(std::string_view text) {
  return {text.data(), text.size()};
}

// Whether the client asked to keep the connection open (Beast answers this for messages only).
inline bool keepsAlive(const RequestHeader& request) {
  return bhttp::request<bhttp::empty_body>{request}.keep_alive();
}

}  // namespace http
