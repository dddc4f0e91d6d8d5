// Account names that show as something they are not, and the keys that names fold to.
#include "store/AccountName.h"
#include "store/CaseFold.h"

#include <gtest/gtest.h>

#include <string>

namespace store {
namespace {

using namespace std::string_literals;

TEST(AccountNameTest, HiddenCharactersAreFoundAnywhereInTheName) {
  struct Case {
    std::string name;
    bool hidden;
  };
  const Case cases[] = {
      {"ann", false},
      {" ann ", false},  // blanks are kept as typed
      {"张三", false},
      {"Ünal", false},
      {"e\u0301", false},     // a combining accent shows on its letter
      {"a\u3000b", false},    // the ideographic space is a space
      {"\U0001F600", false},  // outside the BMP
      {"", false},
      {"ab\0cd"s, true},         // NUL in the middle
      {"0123456789\0x"s, true},  // ten characters, then NUL and more
      {"\0"s, true},
      {"ann\t", true},
      {"a\nb", true},
      {"\x1f", true},
      {"a\x7f", true},          // DEL
      {"a\u0085", true},        // NEL, a C1 control
      {"\u009f", true},         // the last C1 control
      {"a\u200bb", true},       // zero-width space
      {"\u200dann", true},      // zero-width joiner
      {"ann\u202e", true},      // right-to-left override
      {"\u2066a\u2069", true},  // bidirectional isolates
      {"\ufeffann", true},      // byte order mark
      {"a\u00adb", true},       // soft hyphen
      {"\U000E0041", true},     // a tag character
      {"a\xff", true},          // not UTF-8
      {"\xc3", true},           // a truncated sequence
      {"\xed\xa0\x80", true},   // an encoded surrogate
      {"\xc0\x80", true},       // an overlong NUL
  };
  for (const Case& c : cases) EXPECT_EQ(hasHiddenCharacters(c.name), c.hidden) << c.name;
}

TEST(AccountNameTest, FoldedKeysAreEqualExactlyWhenTheNamesCompareEqual) {
  const char* names[] = {"ann",   "ANN",   "Ann ",  "Straße", "STRASSE", "ΣΟΦΟΣ", "σοφος",
                         "Émile", "émile", "Emile", "张三",   "ß",       "ss",    ""};
  for (const char* left : names) {
    for (const char* right : names) {
      EXPECT_EQ(caseFoldedKey(left) == caseFoldedKey(right), compareCaseFolded(left, right) == 0)
          << left << " / " << right;
    }
  }
}

}  // namespace
}  // namespace store
