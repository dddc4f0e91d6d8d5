// A component's text: the design's literals shared by every session, runtime texts its own.
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each row pairs a way of building a Text with the value and sharing expected of it. One test
// checks every row as built, another runs every ordered pair of rows through copy, assignment and
// move. The remaining tests compare data addresses and equality directly, without the table.
struct Case {
  const char* what;
  std::function<ui::Text()> make;
  std::string text;
  bool shared;
};

std::vector<Case> cases() {
  return {
      {"a literal", [] { return ui::Text("登录"); }, "登录", true},
      {"a table's constant", [] { return ui::Text::constant("上传"); }, "上传", true},
      {"a std::string", [] { return ui::Text(std::string("ann, signed in")); }, "ann, signed in",
       false},
      {"a char pointer",
       [] {
         const char* p = "from a pointer";
         return ui::Text(p);
       },
       "from a pointer", false},
      {"a writable buffer",
       [] {
         // The buffer dies when the lambda returns, so the Text must hold its own copy, though a
         // char array looks much like a literal.
         char buffer[16] = "typed";
         return ui::Text(buffer);
       },
       "typed", false},
      {"an array ends at its NUL",
       [] {
         // The array's size would suggest 11 characters, but the value stops at the first NUL and
         // has 2.
         static const char kPadded[12] = "ab";
         return ui::Text(kPadded);
       },
       "ab", true},
      {"nothing", [] { return ui::Text(); }, "", false},
      {"an empty literal", [] { return ui::Text(""); }, "", false},
      {"an empty string", [] { return ui::Text(std::string()); }, "", false},
  };
}

TEST(Text, HoldsItsValueSharedOnlyWhenTheDesignStatesIt) {
  for (const Case& c : cases()) {
    ui::Text text = c.make();
    EXPECT_EQ(text.view(), c.text) << c.what;
    // Empty texts count as not shared, even one made from an empty literal.
    EXPECT_EQ(text.shared(), c.shared) << c.what;
    EXPECT_EQ(text.empty(), c.text.empty()) << c.what;
  }
}

TEST(Text, EveryUseOfALiteralSharesOneCopyAndEveryRuntimeValueHasItsOwn) {
  const std::string name = "visitor";
  EXPECT_EQ(ui::Text("共享").view().data(), ui::Text("共享").view().data());
  EXPECT_EQ(ui::Text("共享").view().data(), ui::Text::constant("共享").view().data());
  // Both temporaries live until the full expression ends, so separate copies cannot happen to
  // reuse one address.
  EXPECT_NE(ui::Text(name).view().data(), ui::Text(name).view().data());
  EXPECT_NE(ui::Text(name).view().data(), name.data());
}

TEST(Text, CopiesMovesAndReassignmentsKeepTheirOwnValue) {
  // Nine rows give 81 pairs, so assignment crosses between shared, own and empty texts in both
  // directions.
  for (const Case& from : cases()) {
    for (const Case& to : cases()) {
      const std::string what = std::string(from.what) + " then " + to.what;
      auto original = std::make_unique<ui::Text>(from.make());
      ui::Text copy = *original;
      original.reset();  // an own copy must not point into the freed original
      EXPECT_EQ(copy.view(), from.text) << what;
      EXPECT_EQ(copy.shared(), from.shared) << what;

      copy = to.make();
      EXPECT_EQ(copy.view(), to.text) << what;
      EXPECT_EQ(copy.shared(), to.shared) << what;

      ui::Text moved = std::move(copy);
      EXPECT_EQ(moved.view(), to.text) << what;
      // Assigns to a moved-from Text, whose value in between is not checked.
      copy = moved;
      EXPECT_EQ(copy.view(), to.text) << what;
    }
  }
}

TEST(Text, EqualsByValueWhereverTheValueLives) {
  EXPECT_EQ(ui::Text("关闭"), ui::Text(std::string("关闭")));
  EXPECT_EQ(ui::Text(), ui::Text(std::string()));
  EXPECT_FALSE(ui::Text("关闭") == ui::Text(std::string("关闭 ")));
  EXPECT_FALSE(ui::Text() == ui::Text("x"));
}

}  // namespace
