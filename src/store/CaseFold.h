// Comparison of text without regard to letter case for all letters (Unicode default case
// folding), and its registration as the SQLite collation `casefold`.
#pragma once

#include <string_view>

struct sqlite3;

namespace store {

inline constexpr const char* kCaseFoldCollation = "casefold";

// Compares two UTF-8 texts by their case-folded UTF-16 forms in code point order: < 0, 0 or > 0.
// Invalid UTF-8 sequences compare as U+FFFD.
int compareCaseFolded(std::string_view left, std::string_view right);

// Registers `casefold` on the connection. Throws StoreError when SQLite refuses.
void registerCaseFold(sqlite3* connection);

}  // namespace store
