// HTTP dates (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"), independent of the C locale.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace http {

std::string formatHttpDate(std::time_t time);

// Reads an IMF-fixdate; the obsolete RFC 850 and asctime forms are not accepted.
std::optional<std::time_t> parseHttpDate(std::string_view text);

}  // namespace http
