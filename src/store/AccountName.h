// What an account name may hold besides the store's length limit.
#pragma once

#include <string_view>

namespace store {

// True when `name` holds a character that shows as nothing or as something it is not: a control
// character (general category Cc: NUL and the rest of C0, DEL, C1) or a format character
// (category Cf: zero-width characters, bidirectional controls, the byte order mark, ...), or bytes
// that are not UTF-8. Every other character is allowed, blanks included.
bool HasHiddenCharacters(std::string_view name);

}  // namespace store
