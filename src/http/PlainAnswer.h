// The server's own short answers in plain text, for requests no handler answers.
#pragma once

#include "http/Message.h"

#include <string>

namespace http {

inline constexpr const char* kPlainText = "text/plain; charset=utf-8";

// An HTTP/1.1 answer with `body` as its plain-text body; the connection sets its framing.
StringResponse plainAnswer(bhttp::status status, std::string body);

}  // namespace http
