#include "http/Range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace http {
namespace {

using Kind = RangeAnswer::Kind;

struct RangeCase {
  const char* header;
  std::uint64_t size;
  RangeAnswer expected;
};

void PrintTo(const RangeCase& c, std::ostream* out) {
  *out << '"' << c.header << "\" of " << c.size;
}

class RangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, ReadsTheHeaderAgainstTheSize) {
  const RangeCase& c = GetParam();
  EXPECT_EQ(parseRange(c.header, c.size), c.expected) << "Range: " << c.header;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeTest,
    testing::Values(
        // one satisfiable range
        RangeCase{"bytes=0-0", 100, {Kind::Part, 0, 1}},
        RangeCase{"bytes=10-19", 100, {Kind::Part, 10, 10}},
        RangeCase{"bytes=90-", 100, {Kind::Part, 90, 10}},
        RangeCase{"bytes=90-500", 100, {Kind::Part, 90, 10}},  // end clamped to the size
        RangeCase{"bytes=-10", 100, {Kind::Part, 90, 10}},
        RangeCase{"bytes=-500", 100, {Kind::Part, 0, 100}},  // suffix longer than the file
        RangeCase{"Bytes=1-2", 100, {Kind::Part, 1, 2}},
        // beyond the end
        RangeCase{"bytes=100-", 100, {Kind::Unsatisfiable, 0, 0}},
        RangeCase{"bytes=100-200", 100, {Kind::Unsatisfiable, 0, 0}},
        RangeCase{"bytes=-0", 100, {Kind::Unsatisfiable, 0, 0}},
        RangeCase{"bytes=0-", 0, {Kind::Unsatisfiable, 0, 0}},
        RangeCase{"bytes=-5", 0, {Kind::Unsatisfiable, 0, 0}},
        // malformed or several ranges: the whole body
        RangeCase{"", 100, {}}, RangeCase{"bytes=", 100, {}}, RangeCase{"bytes=-", 100, {}},
        RangeCase{"bytes=5", 100, {}}, RangeCase{"bytes=20-10", 100, {}},
        RangeCase{"bytes=a-b", 100, {}}, RangeCase{"bytes=1-2x", 100, {}},
        RangeCase{"bytes=+1-2", 100, {}}, RangeCase{"bytes=0-1,5-6", 100, {}},
        RangeCase{"items=0-1", 100, {}}, RangeCase{"bytes=99999999999999999999-", 100, {}}));

// A header that ends where its memory ends: the unit is matched in any case without reading past
// the header's last byte (the asan build reports such a read).
TEST(RangeUnitTest, MatchesTheUnitWithinTheHeadersOwnBytes) {
  const RangeCase cases[] = {
      {"BYTES=", 10, {}},
      {"Bytes=-5", 10, {Kind::Part, 5, 5}},
      {"bytEX=", 10, {}},
  };
  for (const RangeCase& c : cases) {
    const std::string_view text = c.header;
    const auto exact = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), exact.get());
    EXPECT_EQ(parseRange({exact.get(), text.size()}, c.size), c.expected) << text;
  }
}

}  // namespace
}  // namespace http
