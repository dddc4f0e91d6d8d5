// What an account name may hold besides the store's length limit.
#pragma once

#include <cstddef>
#include <string_view>

namespace store {

// The most characters an account name may hold (the table's CHECK): an entry's owner field holds
// no more.
inline constexpr std::size_t kMaxAccountNameLength = 10;

// The name of that CHECK, worded for the visitor whose name it refuses.
inline constexpr std::string_view kAccountNameTooLong = "用户名不能超过10个字符";

// The characters of UTF-8 text as the store's length() counts them: code points.
std::size_t characterCount(std::string_view text);

// True when `name` holds a character that shows as nothing or as something it is not: a control
// character (general category Cc: NUL and the rest of C0, DEL, C1) or a format character
// (category Cf: zero-width characters, bidirectional controls, the byte order mark, ...), or bytes
// that are not UTF-8. Every other character is allowed, blanks included.
bool hasHiddenCharacters(std::string_view name);

}  // namespace store
