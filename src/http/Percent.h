// Percent-encoding of URL parts and header parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

// Decodes %XX escapes once; with `plusIsSpace` (query strings) '+' becomes ' '. Nothing when an
// escape is malformed ("%4", "%zz").
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);

// True when `text` still holds a well-formed %XX escape.
bool containsPercentEscape(std::string_view text);

// Encodes every byte outside RFC 5987's attr-char set, for `filename*=UTF-8''...`.
std::string percentEncodeAttribute(std::string_view text);

// Encodes every byte outside RFC 3986's unreserved set, so the value stays one path segment (or
// one query value) of an address. UTF-8 passes through byte by byte.
std::string percentEncodeSegment(std::string_view text);

}  // namespace http
