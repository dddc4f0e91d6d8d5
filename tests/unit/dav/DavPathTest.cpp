/*
 * Runs parseDavPath, parseDestination and hrefOf over tables of inputs and compares the resulting
 * DavPath, or the status and message of the refusal that thrownBy catches. Request targets and
 * Destination values go from text to segments, and hrefOf goes the other way, so its results are
 * fed back through parseDavPath. The status tells the kinds of refusal apart: 400 for malformed
 * text, 404 for a target outside the mount, 502 for a destination on another server or outside the
 * mount.
 */
#include "dav/DavPath.h"

#include "DavTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dav {
namespace {

using testing::HasSubstr;

constexpr std::string_view kMount = "/dav";

TEST(DavPathTest, DecodesTheSegmentsBelowTheMount) {
  struct Case {
    const char* target;
    DavPath expected;
  };
  // The flag beside the segments is true just where the target's path ends in a slash, so "/dav"
  // and "/dav/" both give no segments and differ only in the flag. A query is dropped before
  // decoding, while an encoded %3F stays in the name as '?'.
  const Case cases[] = {
      {"/dav", {{}, false}},
      {"/dav/", {{}, true}},
      {"/dav/a.txt", {{"a.txt"}, false}},
      {"/dav/%E6%88%91%E7%9A%84%E6%96%87%E4%BB%B6/", {{"我的文件"}, true}},
      {"/dav/我的文件/文档/a b.txt", {{"我的文件", "文档", "a b.txt"}, false}},
      {"/dav/a%20b/100%25%20%23%3F.txt?query=1", {{"a b", "100% #?.txt"}, false}},
      {"/dav/%252e%252e", {{"%2e%2e"}, false}},  // decoded once: a name holding '%'
      {"/dav/...", {{"..."}, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDavPath(c.target, kMount), c.expected) << c.target;
}

TEST(DavPathTest, RefusesSegmentsThatAreNoNames) {
  // The limit counts decoded bytes and is inclusive: this name passes, and the same name with one
  // more 'a' is refused below as 256 bytes.
  const std::string longest(kMaxSegmentBytes, 'a');
  EXPECT_NO_THROW(parseDavPath("/dav/" + longest, kMount));
  struct Case {
    std::string target;
    const char* says;
  };
  // Names are judged after decoding, so "%2E%2e" is refused just as ".." is, and an encoded slash
  // cannot smuggle a second segment into a name.
  const Case cases[] = {
      {"/dav/..", "dot segment"},
      {"/dav/a/./b", "dot segment"},
      {"/dav/%2E%2e/etc", "dot segment"},
      {"/dav/a//b", "empty segment"},
      {"/dav/a%2Fb", "slash or a backslash"},
      {"/dav/a%5Cb", "slash or a backslash"},
      {"/dav/a\\b", "slash or a backslash"},
      {"/dav/a%00b", "control character"},
      {"/dav/a%0Ab", "control character"},
      {"/dav/%C0%AF", "does not decode to UTF-8"},
      {"/dav/%FF", "does not decode to UTF-8"},
      {"/dav/%zz", "malformed %-escape"},
      {"/dav/a%2", "malformed %-escape"},
      {"/dav/" + longest + "a", "decodes to 256 bytes"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = thrownBy([&] { parseDavPath(c.target, kMount); });
    EXPECT_EQ(thrown.status, 400u) << c.target;
    EXPECT_THAT(thrown.message, HasSubstr(c.says)) << c.target;
  }
  // The mount must match up to a segment boundary: "/davx/a" begins with "/dav" but lies outside
  // it.
  for (const char* outside : {"/", "/da", "/davx/a", "/files/doc/a"}) {
    EXPECT_EQ(thrownBy([&] { parseDavPath(outside, kMount); }).status, 404u) << outside;
  }
}

TEST(DavPathTest, TakesDestinationsOnTheSameServerBelowTheMount) {
  // The host is in mixed case on purpose: scheme and host compare without regard to case.
  const RequestOrigin origin{"http", "Example.com:8080"};
  struct Case {
    const char* value;
    DavPath expected;
  };
  const Case cases[] = {
      {"/dav/b.txt", {{"b.txt"}, false}},
      {"http://example.com:8080/dav/%E5%9B%BE/", {{"图"}, true}},
      {"HTTP://EXAMPLE.COM:8080/dav", {{}, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDestination(c.value, origin, kMount), c.expected) << c.value;
  }
  // A missing port is the scheme's own.
  EXPECT_EQ(parseDestination("https://[::1]/dav/a", {"https", "[::1]:443"}, kMount).segments,
            std::vector<std::string>{"a"});
  // The default port counts on either side: above the request's origin spells it out, here the
  // destination does.
  EXPECT_EQ(parseDestination("http://h:80/dav/a", {"http", "h"}, kMount).segments,
            std::vector<std::string>{"a"});

  struct Refusal {
    const char* value;
    unsigned status;
    const char* says;
  };
  const Refusal refusals[] = {
      {"http://other.example.com:8080/dav/a", 502, "another server"},
      {"http://example.com/dav/a", 502, "another server"},
      {"https://example.com:8080/dav/a", 502, "another server"},
      {"ftp://example.com:8080/dav/a", 502, "another server"},
      {"http://example.com:8080/files/a", 502, "outside /dav/"},
      {"/davx", 502, "outside /dav/"},
      {"http://example.com:8080", 502, "outside /dav/"},
      {"http://user@example.com:8080/dav/a", 400, "user information"},
      {"/dav/a?x=1", 400, "query or a fragment"},
      {"/dav/a#top", 400, "query or a fragment"},
      {"dav/a", 400, "neither an absolute URI nor a path"},
      {"", 400, "empty"},
      {"/dav/../etc/passwd", 400, "dot segment"},
      {"http://example.com:8080/dav/a%00", 400, "control character"},
  };
  for (const Refusal& r : refusals) {
    const Thrown thrown = thrownBy([&] { parseDestination(r.value, origin, kMount); });
    EXPECT_EQ(thrown.status, r.status) << r.value;
    EXPECT_THAT(thrown.message, HasSubstr(r.says)) << r.value;
  }
}

TEST(DavPathTest, HrefsReadBackAsTheSamePath) {
  const DavPath paths[] = {
      {{}, true},
      {{"我的文件", "图片"}, true},
      {{"公共资源", "文档", "李雷", "a b 100% #1?.txt"}, false},
      {{"~x-._"}, false},
  };
  for (const DavPath& path : paths) {
    const std::string href = hrefOf(path, kMount);
    // A raw space, '#' or '?' in an href would cut the path short or break it for whoever reads it
    // back.
    EXPECT_EQ(href.find_first_of(" #?"), std::string::npos) << href;
    EXPECT_EQ(parseDavPath(href, kMount), path) << href;
  }
  EXPECT_EQ(hrefOf({{"我", "a b"}, true}, kMount), "/dav/%E6%88%91/a%20b/");
  // The mount's own href ends in a slash even without the flag, so this path would not read back
  // as equal; that is why the list above holds only the empty path with the flag set.
  EXPECT_EQ(hrefOf({{}, false}, kMount), "/dav/");
}

}  // namespace
}  // namespace dav
