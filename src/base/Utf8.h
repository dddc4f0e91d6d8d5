// Telling well-formed UTF-8 (RFC 3629) from other bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// The length (1 to 4) of the well-formed UTF-8 sequence that `text` begins with; 0 when it
// begins with none: a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, or a code point past U+10FFFF; 0 for empty text.
std::size_t utf8SequenceLength(std::string_view text);

// Whether all of `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace base
