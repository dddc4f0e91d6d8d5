/*
 * Feeds the parsers of the Depth, Overwrite, Timeout and Lock-Token headers accepted and malformed
 * values. Accepted ones must give the exact enum, flag, duration or token, and letter case and
 * surrounding blanks are forgiven where the tables show it. Malformed ones must throw with status
 * 400, and for all but Overwrite the message is checked as well.
 */
#include "dav/Headers.h"

#include "DavTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dav {
namespace {

using std::chrono::seconds;
using testing::HasSubstr;

TEST(HeadersTest, ReadsDepthAndOverwrite) {
  EXPECT_EQ(parseDepth("0"), Depth::Zero);
  EXPECT_EQ(parseDepth(" 1 "), Depth::One);
  EXPECT_EQ(parseDepth("Infinity"), Depth::Infinity);
  EXPECT_TRUE(parseOverwrite("T"));
  EXPECT_FALSE(parseOverwrite("f"));
  // Depth is matched as a word, not read as a number: "01" is refused although it equals 1.
  for (const char* bad : {"", "2", "01", "infinit", "1,0"}) {
    const Thrown thrown = thrownBy([&] { parseDepth(bad); });
    EXPECT_EQ(thrown.status, 400u) << bad;
    EXPECT_THAT(thrown.message, HasSubstr("Depth must be 0, 1 or infinity")) << bad;
  }
  for (const char* bad : {"", "true", "TF", "1"}) {
    EXPECT_EQ(thrownBy([&] { parseOverwrite(bad); }).status, 400u) << bad;
  }
}

TEST(HeadersTest, TakesTheFirstTimeoutCappedByTheMaximum) {
  const seconds maximum(3600);
  struct Case {
    const char* value;
    seconds expected;
  };
  // Only the first item counts, so " Second-10 ,Infinite" gives 10 seconds. Values above the
  // maximum are cut to it, 3601 to 3600, even with more digits than an integer can hold, and 0 is
  // raised to 1.
  const Case cases[] = {
      {"Second-60", seconds(60)},
      {"second-60", seconds(60)},
      {"Infinite", maximum},
      {"Infinite, Second-4100000000", maximum},
      {" Second-10 ,Infinite", seconds(10)},
      {"Second-3601", maximum},
      {"Second-99999999999999999999999999999", maximum},
      {"Second-0", seconds(1)},
  };
  for (const Case& c : cases) EXPECT_EQ(parseTimeout(c.value, maximum), c.expected) << c.value;
  EXPECT_EQ(parseTimeout("Infinite"), kMaxLockTimeout);
  // The items after the first are ignored but still checked: "Second-5, Later" is refused for its
  // second item.
  for (const char* bad : {"", "Second-", "Second--1", "Second-1x", "Minute-5", "Second-5,",
                          ",Second-5", "Second-5, Later"}) {
    const Thrown thrown = thrownBy([&] { parseTimeout(bad, maximum); });
    EXPECT_EQ(thrown.status, 400u) << bad;
    EXPECT_THAT(thrown.message, HasSubstr("Timeout")) << bad;
  }
}

TEST(HeadersTest, ReadsTheLockTokenInsideItsBrackets) {
  EXPECT_EQ(parseLockToken("<urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6>"),
            "urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
  EXPECT_EQ(parseLockToken(" <opaquelocktoken:x> "), "opaquelocktoken:x");
  // There must be exactly one token, in brackets, with a scheme before its colon and no space
  // inside.
  for (const char* bad : {"", "<>", "urn:uuid:x", "<urn:uuid:x", "<no-scheme>", "<:x>",
                          "<urn:a> <urn:b>", "<urn:a b>"}) {
    const Thrown thrown = thrownBy([&] { parseLockToken(bad); });
    EXPECT_EQ(thrown.status, 400u) << bad;
    EXPECT_THAT(thrown.message, HasSubstr("Lock-Token must be")) << bad;
  }
}

}  // namespace
}  // namespace dav
