// Session ids and browser keys as the registry keeps them.
#include "ui/session/Hex128.h"
#include "ui/session/Random.h"

#include <gtest/gtest.h>

namespace {

TEST(Hex128, ReadsBackWhatTheServerDrawsAndNothingElse) {
  // 16 random bytes make the 32 digits that parse expects.
  const std::string drawn = ui::randomHex(16);
  auto value = ui::Hex128::parse(drawn);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->text(), drawn);
  // One digit too few, one too many, capitals, a letter past f, nothing, and blanks of the right
  // length.
  for (const std::string& text :
       {std::string(31, 'a'), std::string(33, 'a'), std::string(32, 'A'),
        std::string(31, 'a') + "g", std::string(), std::string(32, ' ')}) {
    EXPECT_FALSE(ui::Hex128::parse(text)) << "'" << text << "'";
  }
  // The last two digits fill the last byte.
  EXPECT_EQ(ui::Hex128::parse(std::string(30, '0') + "ff")->bytes.back(), 0xff);
}

}  // namespace
