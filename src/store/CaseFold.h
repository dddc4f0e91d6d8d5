// Comparison of text without regard to letter case for all letters (Unicode default case
// folding): the folded key that the database's key columns hold, and the SQL function
// `casefold` that computes it on the program's connections.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace store {

inline constexpr const char* kCaseFold = "casefold";
// The SQL function of the schema's key triggers, which the program's connections make casefold.
inline constexpr const char* kKeyFold = "lower";

// Compares two UTF-8 texts by their case-folded UTF-16 forms in code point order: < 0, 0 or > 0.
// Invalid UTF-8 sequences compare as U+FFFD.
int compareCaseFolded(std::string_view left, std::string_view right);

// A key for `text` under the same comparison: the keys of two texts are equal exactly when
// compareCaseFolded gives 0 for them.
std::string caseFoldedKey(std::string_view text);

// Registers the SQL function casefold(text), giving caseFoldedKey of its text (NULL for NULL), on
// the connection, and the same in place of SQLite's lower(), which folds ASCII letters only: the
// schema's triggers key every write with lower() (schema.sql), so that other tools need nothing
// of the program's, and the program's writes get the full fold from them. Throws StoreError when
// SQLite refuses.
void registerCaseFoldFunction(sqlite3* connection);

// Registers the collation `casefold` (compareCaseFolded) on the connection: databases of schema
// version 0 declare their text columns with it, and their upgrade reads them. Throws StoreError
// when SQLite refuses.
void registerCaseFoldCollation(sqlite3* connection);

}  // namespace store
