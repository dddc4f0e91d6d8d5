// The growing delay of repeated failures and the windowed limit, against a clock the test sets.
#include "app/AttemptLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Every time below is an offset from this one instant, so no result depends on how long the test
// takes to run.
const Clock::time_point kT0 = Clock::time_point() + std::chrono::hours(1000);

TEST(FailureDelaysTest, FreeFailuresThenDoublingUpToTheCap) {
  FailureDelays delays(FailureDelays::Policy{});
  // The delay before attempt n + 1, after n failures.
  const milliseconds expected[] = {
      milliseconds(0),    milliseconds(0),     milliseconds(0),     milliseconds(0),
      milliseconds(0),    milliseconds(1000),  milliseconds(2000),  milliseconds(4000),
      milliseconds(8000), milliseconds(16000), milliseconds(30000), milliseconds(30000),
  };
  // The index is the number of failures so far: delayFor() asks without counting, while reserve()
  // returns the same delay and then counts the attempt. At index 5 both give 1000 ms, and the
  // sixth failure counted there makes the next answer 2000 ms. After 16000 ms, doubling would give
  // 32000, which the cap cuts to 30000.
  for (std::size_t failures = 0; failures < std::size(expected); ++failures) {
    EXPECT_EQ(delays.delayFor("ann", kT0), expected[failures]) << failures << " failures";
    EXPECT_EQ(delays.reserve("ann", kT0), expected[failures]) << "the attempt that counts";
  }
  // With the 12 from the loop this makes 112 failures. Doubling that often without a cap would
  // leave the range of 64 bits.
  for (int i = 0; i < 100; ++i) delays.reserve("ann", kT0);
  EXPECT_EQ(delays.delayFor("ann", kT0), milliseconds(30000)) << "no overflow past the cap";
  EXPECT_EQ(delays.delayFor("bob", kT0), milliseconds(0)) << "keys are counted apart";
}

TEST(FailureDelaysTest, SuccessAndTimeForgetFailures) {
  FailureDelays delays(FailureDelays::Policy{});
  for (int i = 0; i < 6; ++i) {
    delays.reserve("ann", kT0);
    delays.reserve("bob", kT0);
  }
  ASSERT_EQ(delays.delayFor("ann", kT0), milliseconds(2000));
  delays.release("ann");
  EXPECT_EQ(delays.delayFor("ann", kT0), milliseconds(1000)) << "one attempt taken back";
  delays.succeeded("ann");
  EXPECT_EQ(delays.delayFor("ann", kT0), milliseconds(0));
  // Bob last failed at kT0: after exactly 15 minutes his six failures still count, one second
  // later they are gone.
  EXPECT_EQ(delays.delayFor("bob", kT0 + minutes(15)), milliseconds(2000)) << "still remembered";
  EXPECT_EQ(delays.delayFor("bob", kT0 + minutes(15) + seconds(1)), milliseconds(0));
  // Had the old six survived, this seventh failure would bring a delay of 4000 ms.
  delays.reserve("bob", kT0 + minutes(16));
  EXPECT_EQ(delays.delayFor("bob", kT0 + minutes(16)), milliseconds(0))
      << "a failure after the pause counts from one";
}

TEST(FailureDelaysTest, MadeUpKeysPushOutTheLeastRecentlyFailedOnly) {
  FailureDelays delays(FailureDelays::Policy{.maxKeys = 3});
  for (int i = 0; i < 5; ++i) delays.reserve("old", kT0);
  for (int i = 0; i < 5; ++i) delays.reserve("recent", kT0 + seconds(1));
  // This fills the third place, so x2 has to push out a key: "old", whose last failure lies
  // furthest back.
  delays.reserve("x1", kT0 + seconds(2));
  delays.reserve("x2", kT0 + seconds(3));
  EXPECT_EQ(delays.delayFor("old", kT0 + seconds(3)), milliseconds(0)) << "pushed out";
  EXPECT_EQ(delays.delayFor("recent", kT0 + seconds(3)), milliseconds(1000)) << "kept";
  // Without this sixth failure "recent" would be the oldest key, and x3 would push it out. Now x1
  // goes instead.
  delays.reserve("recent", kT0 + seconds(4));  // now the most recent
  delays.reserve("x3", kT0 + seconds(5));
  EXPECT_EQ(delays.delayFor("recent", kT0 + seconds(5)), milliseconds(2000));
}

TEST(WindowedLimitTest, AtMostTheLimitWithinAnyWindow) {
  WindowedLimit limit(2, minutes(60));
  EXPECT_TRUE(limit.tryTake("10.0.0.1", kT0));
  EXPECT_TRUE(limit.tryTake("10.0.0.1", kT0 + minutes(30)));
  EXPECT_FALSE(limit.tryTake("10.0.0.1", kT0 + minutes(59)));
  EXPECT_TRUE(limit.tryTake("10.0.0.2", kT0 + minutes(59))) << "addresses are counted apart";
  // A take exactly 60 minutes old no longer counts. The refused try at minute 59 was not counted
  // either, or it would fill the limit together with the take at minute 30.
  EXPECT_TRUE(limit.tryTake("10.0.0.1", kT0 + minutes(60))) << "the first has left the window";
  EXPECT_FALSE(limit.tryTake("10.0.0.1", kT0 + minutes(61)));
  limit.giveBack("10.0.0.1");
  EXPECT_TRUE(limit.tryTake("10.0.0.1", kT0 + minutes(61))) << "a take given back is free again";
}

TEST(WindowedLimitTest, ZeroMeansNoLimitAndMadeUpKeysStayBounded) {
  WindowedLimit unlimited(0, minutes(60));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited.tryTake("a", kT0));
  WindowedLimit limit(1, minutes(60), 2);
  EXPECT_TRUE(limit.tryTake("a", kT0));
  EXPECT_TRUE(limit.tryTake("b", kT0));
  EXPECT_FALSE(limit.tryTake("a", kT0));
  // All takes carry the same time, so their order decides. The refused try of "a" did not make it
  // more recent than "b".
  EXPECT_TRUE(limit.tryTake("c", kT0)) << "a third key pushes out the least recent";
  EXPECT_FALSE(limit.tryTake("c", kT0));
  EXPECT_TRUE(limit.tryTake("a", kT0)) << "the pushed-out key was forgotten";
}

}  // namespace
}  // namespace app
