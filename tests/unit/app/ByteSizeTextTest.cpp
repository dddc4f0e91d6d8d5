// A size limit as the notices name it: in the unit the operator would have written.
#include "app/ByteSizeText.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteSizeText, TakesTheLargestUnitThatHoldsTheSizeWhole) {
  constexpr std::uint64_t kKi = 1024;
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1001, "1001 bytes"},
      {1000, "1 KB"},
      {kKi, "1 KiB"},
      {1000 * kKi, "1000 KiB"},
      {500'000'000, "500 MB"},
      {4 * kKi * kKi * kKi, "4 GiB"},
      {1'000'000'000'000, "1 TB"},
      {3 * kKi * kKi * kKi * kKi, "3 TiB"},
      {kKi * kKi + 1, "1048577 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::byteSizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
