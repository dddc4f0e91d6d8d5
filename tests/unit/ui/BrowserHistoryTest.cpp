// Whom a browser has been signed in as follows it from key to key, and stays with none of the
// keys it has left.
#include "ui/session/BrowserHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using Names = std::vector<std::string>;

// Writes n as two decimal digits over the end of a fixed 32-digit text, so key(12) ends in "12".
// It holds for n from 0 to 99: 100 would put ':' there, which is no hex digit, and the result of
// parse is used unchecked.
BrowserKey key(int n) {
  std::string text = "0123456789abcdef0123456789abcd00";
  text[30] = static_cast<char>('0' + n / 10);
  text[31] = static_cast<char>('0' + n % 10);
  return *BrowserKey::parse(text);
}

TEST(BrowserHistoryTest, NamesMoveWithTheKeyAndLeaveTheOldOne) {
  BrowserHistory history;
  history.moved(key(1), key(2), "ann");  // signed in
  EXPECT_EQ(history.namesOf(key(2)), Names{"ann"});
  EXPECT_EQ(history.namesOf(key(1)), Names{}) << "a key that someone may have planted";
  history.moved(key(2), key(3), "");  // signed out
  history.moved(key(3), key(4), "bob");
  // The names have been {ann} and then {ann, bob}; a second sign-in of ann moves her behind bob.
  history.moved(key(4), key(5), "ann");
  EXPECT_EQ(history.namesOf(key(5)), (Names{"bob", "ann"})) << "each once, the latest last";
  EXPECT_EQ(history.namesOf(key(3)), Names{});
  history.moved(key(9), key(10), "");
  EXPECT_EQ(history.namesOf(key(10)), Names{}) << "signing out of nothing records nothing";
}

TEST(BrowserHistoryTest, KeepsABoundedNumberOfBrowsersAndNames) {
  // With room for two browsers, the third move pushes out what key(11) held.
  BrowserHistory history(2);
  history.moved(key(1), key(11), "ann");
  history.moved(key(2), key(12), "bob");
  history.moved(key(3), key(13), "cat");
  EXPECT_EQ(history.namesOf(key(11)), Names{}) << "the least recently moved goes";
  EXPECT_EQ(history.namesOf(key(12)), Names{"bob"});
  EXPECT_EQ(history.namesOf(key(13)), Names{"cat"});

  BrowserHistory one;
  BrowserKey at = key(20);
  // Each move starts from the key the last one ended at, so all ten names gather on one browser.
  // Of user0 to user9 the two oldest fall out, which leaves eight.
  for (int n = 0; n < 10; ++n) {
    one.moved(at, key(21 + n), "user" + std::to_string(n));
    at = key(21 + n);
  }
  const Names names = one.namesOf(at);
  ASSERT_EQ(names.size(), BrowserHistory::kMaxNamesPerBrowser);
  EXPECT_EQ(names.front(), "user2");
  EXPECT_EQ(names.back(), "user9");
}

}  // namespace
}  // namespace ui
