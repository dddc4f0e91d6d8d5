// The browser keys of one session: which keys reach it, how it follows the browser from key to
// key, and the key it moved from, held only until the browser shows it has the fresh one.
#include "ui/session/BrowserKeyState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace ui {
namespace {

BrowserKey key(std::uint8_t last) {
  Hex128 value;
  value.bytes.back() = last;
  return BrowserKey{value};
}

bool holds(const BrowserKeyState& keys, std::vector<BrowserKey> among) {
  std::sort(among.begin(), among.end());
  return keys.holdsAny(among);
}

// A session id where a browser key is expected does not compile.
static_assert(!std::is_convertible_v<SessionId, BrowserKey>);
static_assert(!std::is_constructible_v<BrowserKey, SessionId>);
static_assert(!std::is_convertible_v<Hex128, BrowserKey>);

TEST(BrowserKeyStateTest, TheOfferedSuccessorReachesTheSessionWhichMovesToItWhenPresented) {
  BrowserKeyState keys(key(1));
  EXPECT_FALSE(keys.offer(key(7), key(8)).taken) << "offered for a key it does not hold";
  EXPECT_FALSE(keys.accept(key(8)).accepted);

  const BrowserKeyState::Offered offered = keys.offer(key(1), key(2));
  EXPECT_TRUE(offered.taken);
  EXPECT_FALSE(offered.replaced);
  EXPECT_TRUE(holds(keys, {key(2)}));
  EXPECT_TRUE(holds(keys, {key(1)})) << "until the browser presents the successor";
  // The browser moves on again before this page presented the first successor.
  const BrowserKeyState::Offered again = keys.offer(key(2), key(3));
  EXPECT_EQ(again.replaced, key(2));
  EXPECT_FALSE(holds(keys, {key(2)}));

  const BrowserKeyState::Accepted accepted = keys.accept(key(3));
  EXPECT_TRUE(accepted.accepted);
  EXPECT_EQ(accepted.dropped, key(1));
  EXPECT_EQ(keys.key(), key(3));
  EXPECT_FALSE(holds(keys, {key(1), key(2)}));
  EXPECT_FALSE(keys.accept(key(1)).accepted) << "the key it left reaches it no more";
  EXPECT_FALSE(keys.held().successor);
}

TEST(BrowserKeyStateTest, AfterARotationTheOldKeyGetsOnlyTheRepeatUntilTheFreshOneIsPresented) {
  BrowserKeyState keys(key(1));
  keys.offer(key(1), key(2));
  const BrowserKeyState::Held before = keys.rotate(key(9));
  EXPECT_EQ(before.key, key(1));
  EXPECT_EQ(before.successor, key(2));
  EXPECT_FALSE(holds(keys, {key(1), key(2)})) << "a key someone may know reaches it no more";
  EXPECT_FALSE(keys.accept(key(1)).accepted);
  EXPECT_FALSE(keys.accept(key(2)).accepted);

  EXPECT_TRUE(keys.movedFrom(key(1)));
  EXPECT_FALSE(keys.movedFrom(key(2)));
  EXPECT_EQ(keys.keyForRepeat(key(1)), key(9));
  EXPECT_FALSE(keys.keyForRepeat(key(2)));

  EXPECT_TRUE(keys.accept(key(9)).accepted);
  EXPECT_FALSE(keys.accept(key(9)).dropped);
  EXPECT_FALSE(keys.movedFrom(key(1))) << "the browser has the fresh key";
  EXPECT_FALSE(keys.keyForRepeat(key(1)));
}

TEST(BrowserKeyStateTest, ReleasingTheHoldOrMovingToASuccessorEndsIt) {
  BrowserKeyState released(key(1));
  released.rotate(key(2));
  released.releaseMovedFrom();
  EXPECT_FALSE(released.movedFrom(key(1)));

  BrowserKeyState followed(key(1));
  followed.rotate(key(2));
  followed.offer(key(2), key(3));  // another page of the browser moved on meanwhile
  EXPECT_TRUE(followed.accept(key(3)).accepted);
  EXPECT_FALSE(followed.movedFrom(key(1)));
}

}  // namespace
}  // namespace ui
