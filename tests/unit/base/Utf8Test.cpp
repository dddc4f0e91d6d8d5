// Well-formed UTF-8 at the edges of each form (RFC 3629, Table 3-7 of Unicode).
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, TellsWellFormedTextFromOtherBytes) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain.txt", true},
      {"文件.txt", true},
      {"\xc2\x80\xdf\xbf", true},                  // U+0080, U+07FF
      {"\xe0\xa0\x80\xef\xbf\xbf", true},          // U+0800, U+FFFF
      {"\xed\x9f\xbf\xee\x80\x80", true},          // U+D7FF, U+E000 around the surrogates
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true},  // U+10000, U+10FFFF
      {"\x80", false},                             // a stray continuation byte
      {"\xc0\xaf", false},                         // "/" overlong
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},      // overlong three bytes
      {"\xf0\x8f\xbf\xbf", false},  // overlong four bytes
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xe6\x96", false},  // cut short
      {"\xe6\x96x", false},
      {"a\xc2", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
