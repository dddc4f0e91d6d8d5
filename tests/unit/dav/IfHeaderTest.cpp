/*
 * Covers the If header in two stages. parseIf turns the text into groups of lists of conditions,
 * or throws a 400 that says what is wrong. evaluateIf then asks an IfResourceState, played here by
 * FakeState, about the tokens and entity tags each condition names. Its outcome says whether the
 * header holds and which tokens it submits.
 */
#include "dav/IfHeader.h"

#include "DavTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace dav {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Kind = IfCondition::Kind;

TEST(IfHeaderTest, ReadsUntaggedLists) {
  // The spacing is uneven on purpose: a tab stands between the lists and no space follows "Not".
  const IfHeader header = parseIf(
      "(<urn:uuid:181d4fae-7d8c-11d0-a765-00a0c91e6bf2> [\"I am an ETag\"])\t(Not<DAV:no-lock> "
      "[W/\"weak\"])");
  // Lists without a tag share one group whose resourceTag is empty, meaning the request's own
  // resource.
  ASSERT_EQ(header.groups.size(), 1u);
  EXPECT_FALSE(header.groups[0].resourceTag);
  const auto& lists = header.groups[0].lists;
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(lists[0].conditions.size(), 2u);
  EXPECT_EQ(lists[0].conditions[0].kind, Kind::StateToken);
  EXPECT_FALSE(lists[0].conditions[0].negated);
  EXPECT_EQ(lists[0].conditions[0].value, "urn:uuid:181d4fae-7d8c-11d0-a765-00a0c91e6bf2");
  EXPECT_EQ(lists[0].conditions[1].kind, Kind::EntityTag);
  // An entity tag keeps its quotes, and below its W/ prefix, while a state token loses its
  // brackets.
  EXPECT_EQ(lists[0].conditions[1].value, "\"I am an ETag\"");
  EXPECT_TRUE(lists[1].conditions[0].negated);
  EXPECT_EQ(lists[1].conditions[0].value, "DAV:no-lock");
  EXPECT_EQ(lists[1].conditions[1].value, "W/\"weak\"");
}

TEST(IfHeaderTest, ReadsTaggedLists) {
  const IfHeader header = parseIf(
      "<http://www.example.com/specs/> (<urn:uuid:a>) (not [\"e\"]) "
      "</dav/resource1> (<urn:uuid:b>)");
  // A tag applies to the lists after it up to the next tag, so the first group has two lists and
  // the second one. "not" in lower case negates too.
  ASSERT_EQ(header.groups.size(), 2u);
  EXPECT_EQ(header.groups[0].resourceTag, "http://www.example.com/specs/");
  EXPECT_EQ(header.groups[0].lists.size(), 2u);
  EXPECT_TRUE(header.groups[0].lists[1].conditions[0].negated);
  EXPECT_EQ(header.groups[1].resourceTag, "/dav/resource1");
  EXPECT_EQ(header.groups[1].lists[0].conditions[0].value, "urn:uuid:b");
}

TEST(IfHeaderTest, RefusesWhatTheGrammarDoesNotAllow) {
  struct Case {
    const char* value;
    const char* says;
  };
  // Tagged and untagged lists cannot be mixed in one header. In the last but one case the
  // backslash keeps the quote after it from closing the tag, so the text runs out with the quotes
  // still open.
  const Case cases[] = {
      {"", "empty"},
      {"  ", "empty"},
      {"()", "no condition"},
      {"(<urn:a>", "not closed by ')'"},
      {"(<urn:a)", "not closed by '>'"},
      {"<urn:a>", "followed by no list"},
      {"(<urn:a>) <http://h/dav/x> (<urn:b>)", "resource tag follows untagged lists"},
      {"urn:a", "must begin with '('"},
      {"(urn:a)", "state token in <> or an entity tag in []"},
      {"(Not)", "state token in <> or an entity tag in []"},
      {"(Not", "condition is missing"},
      {"(<no-scheme>)", "must be an absolute URI"},
      {"(</a/path>)", "must be an absolute URI"},
      {"(<urn:a b>)", "must be an absolute URI"},
      {"<relative> (<urn:a>)", "absolute URI or path"},
      {"([etag])", "must be quoted"},
      {"([\"etag])", "quotes are not closed"},
      {"([\"e\")", "not closed by ']'"},
      {"([\"e\x01\"])", "control character"},
      {"([\"e\\\"])", "quotes are not closed"},
      {"(<urn:a>) x", "must begin with '('"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = thrownBy([&] { parseIf(c.value); });
    EXPECT_EQ(thrown.status, 400u) << c.value;
    EXPECT_THAT(thrown.message, HasSubstr(c.says)) << c.value;
  }
}

// Resources by tag ("" for the request's own): an entity tag and the tokens of the locks over it.
class FakeState : public IfResourceState {
 public:
  struct Resource {
    std::string etag;
    std::set<std::string> tokens;
  };
  std::map<std::string, Resource> resources;

  // A resource that is not in the map has an empty entity tag, meaning none: a condition on a tag
  // fails there, and its negation holds.
  std::string entityTag(const std::optional<std::string>& tag) const override {
    const auto found = resources.find(tag.value_or(""));
    return found == resources.end() ? "" : found->second.etag;
  }
  // The tag is looked up as written in the header, so the map's keys must be spelled just as the
  // test values spell them.
  bool hasLockToken(const std::optional<std::string>& tag, std::string_view token) const override {
    const auto found = resources.find(tag.value_or(""));
    return found != resources.end() && found->second.tokens.contains(std::string(token));
  }
};

TEST(IfHeaderTest, EvaluatesListsAgainstTheResourcesTheyName) {
  FakeState state;
  state.resources[""] = {"\"v1\"", {"urn:uuid:held"}};
  state.resources["/dav/other"] = {"W/\"v2\"", {}};
  struct Case {
    const char* value;
    bool satisfied;
  };
  // Conditions within a list are joined by "and", lists by "or", across groups as well. In the
  // last case the group of /dav/other fails, since its tag is v2 and not v0, but the negated token
  // on /dav/missing satisfies the header.
  const Case cases[] = {
      {"(<urn:uuid:held>)", true},
      {"(<urn:uuid:other>)", false},
      {"(<DAV:no-lock>)", false},
      {"(Not <DAV:no-lock>)", true},
      {"(Not <urn:uuid:held>)", false},
      {"([\"v1\"])", true},
      {"([W/\"v1\"])", true},  // weak comparison
      {"([\"v0\"])", false},
      {"(Not [\"v0\"])", true},
      {"(<urn:uuid:held> [\"v0\"])", false},  // a list needs all its conditions
      {"(<urn:uuid:held> [\"v1\"])", true},
      {"(<urn:uuid:other>) (Not <DAV:no-lock>)", true},  // any list will do
      {"</dav/other> ([\"v2\"])", true},
      {"</dav/other> (<urn:uuid:held>)", false},  // the token is not on that resource
      {"</dav/missing> ([\"v1\"])", false},       // nothing there has an entity tag
      {"</dav/missing> (Not [\"v1\"])", true},
      {"</dav/other> ([\"v0\"]) </dav/missing> (Not <DAV:no-lock>)", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluateIf(parseIf(c.value), state).satisfied, c.satisfied) << c.value;
  }
}

TEST(IfHeaderTest, SubmitsEveryTokenOfAHeaderThatHolds) {
  FakeState state;
  state.resources[""] = {"\"v1\"", {"urn:uuid:held"}};
  // The first list fails because the stale token is not held, yet its token is submitted, since
  // another list makes the header hold. Tokens under "Not" count too. The held token occurs twice
  // and is given once, at the place where it first appears.
  const IfOutcome holds =
      evaluateIf(parseIf("(<urn:uuid:stale>) (Not <DAV:no-lock>) (<urn:uuid:held> [\"v1\"]) "
                         "(<urn:uuid:held>)"),
                 state);
  EXPECT_TRUE(holds.satisfied);
  EXPECT_THAT(holds.submittedTokens, ElementsAre("urn:uuid:stale", "DAV:no-lock", "urn:uuid:held"));

  // The token is held here, but the entity tag differs, so the only list fails and the held token
  // is not submitted either.
  const IfOutcome fails = evaluateIf(parseIf("(<urn:uuid:held> [\"v0\"])"), state);
  EXPECT_FALSE(fails.satisfied);
  EXPECT_TRUE(fails.submittedTokens.empty());
}

}  // namespace
}  // namespace dav
