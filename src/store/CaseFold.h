// Comparison of text without regard to letter case for all letters (Unicode default case
// folding), and its registration as the SQLite collation `casefold`.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace store {

inline constexpr const char* kCaseFoldCollation = "casefold";

// Compares two UTF-8 texts by their case-folded UTF-16 forms in code point order: < 0, 0 or > 0.
// Invalid UTF-8 sequences compare as U+FFFD.
int compareCaseFolded(std::string_view left, std::string_view right);

// A key for `text` under the same comparison: the keys of two texts are equal exactly when
// compareCaseFolded gives 0 for them.
std::string caseFoldedKey(std::string_view text);

// Registers `casefold` on the connection. Throws StoreError when SQLite refuses.
void registerCaseFold(sqlite3* connection);

}  // namespace store
