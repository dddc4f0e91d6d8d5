// Escaping for the places where values meet markup or addresses.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// Text made safe inside HTML element content and quoted attribute values.
std::string escapeHtml(std::string_view text);

// Percent-encodes everything but unreserved characters, so the value stays one path segment
// (or one query value) of an address. UTF-8 passes through byte by byte.
std::string escapeUrlSegment(std::string_view text);

// Replaces every occurrence of `from` in `text` with `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace ui
