/*
 * Checks the small helpers around HTTP messages: reading targets, printing addresses, percent
 * encoding, dates, content types and the choice of a route. The tests share no state and compare
 * results with literal values. Input that cannot be used yields a plain result such as an empty
 * string, nullopt, a default type or a null handler, so callers have to look at the value.
 */
#include "http/HttpDate.h"
#include "http/Percent.h"
#include "http/Router.h"
#include "http/StaticFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace http {
namespace {

TEST(TargetTest, PathStopsAtTheQueryAndParamsAreDecoded) {
  EXPECT_EQ(targetPath("/files/a%20b?x=1#top"), "/files/a%20b");
  EXPECT_EQ(targetPath("/plain"), "/plain");
  const std::string_view target = "/e?sid=ab%2Fc&name=J%C3%BCrgen+M&flag&x=%zz";
  EXPECT_EQ(queryParam(target, "sid"), "ab/c");
  EXPECT_EQ(queryParam(target, "name"), "J\xC3\xBCrgen M");
  // A parameter without a value and a missing one both read as empty, so the result does not tell
  // them apart.
  EXPECT_EQ(queryParam(target, "flag"), "");
  EXPECT_EQ(queryParam(target, "x"), "%zz");  // malformed escapes are kept as sent
  EXPECT_EQ(queryParam(target, "missing"), "");
  EXPECT_EQ(queryParam("/e", "sid"), "");
}

TEST(AddressTextTest, ShowsAnIpv4PeerAsIpv4WhateverSocketItCameThrough) {
  const std::pair<const char*, const char*> cases[] = {
      {"::ffff:127.0.0.1", "127.0.0.1"},  // an IPv4 client of a dual-stack listener
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "::1"},
      {"2001:db8::7", "2001:db8::7"},
      {"::ffff:0:7f00:1", "::ffff:0:7f00:1"},  // IPv4-translated, not mapped
  };
  for (const auto& [address, text] : cases) {
    EXPECT_EQ(addressText(boost::asio::ip::make_address(address)), text) << address;
  }
}

TEST(PercentTest, EncodesEverythingOutsideAttrChars) {
  EXPECT_EQ(percentEncodeAttribute("report 2024.pdf"), "report%202024.pdf");
  // Works byte by byte, so one Chinese character of three UTF-8 bytes gives three escapes.
  EXPECT_EQ(percentEncodeAttribute("\xE4\xB8\xAD\"';"), "%E4%B8%AD%22%27%3B");
}

// An address segment keeps only the unreserved characters: what a file name may keep in a
// header parameter ("!#$&+^`|") would split or change an address.
TEST(PercentTest, EncodesEverythingOutsideUnreservedInAnAddressSegment) {
  EXPECT_EQ(percentEncodeSegment("Az09-._~"), "Az09-._~");
  EXPECT_EQ(percentEncodeSegment("a b/c?d#e&f+g"), "a%20b%2Fc%3Fd%23e%26f%2Bg");
  // The percent sign is escaped as well. Otherwise a name that contains %41 would decode to
  // another name.
  EXPECT_EQ(percentEncodeSegment("!$^`|%\xE4\xB8\xAD"), "%21%24%5E%60%7C%25%E4%B8%AD");
  EXPECT_EQ(percentEncodeAttribute("!#$&+^`|~"), "!#$&+^`|~");
}

TEST(HttpDateTest, FormatsAndReadsImfFixdate) {
  EXPECT_EQ(formatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<std::time_t>(784111777));
  // The older form with the full weekday and a two-digit year is not read.
  EXPECT_EQ(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), std::nullopt);
  EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing"), std::nullopt);
  // "-994" is as wide as a year and "+6" as wide as a day, so checking field widths alone would
  // let both through to a number parser that takes signs.
  EXPECT_EQ(parseHttpDate("Sun, 06 Nov -994 08:49:37 GMT"), std::nullopt) << "a signed year";
  EXPECT_EQ(parseHttpDate("Sun, +6 Nov 1994 08:49:37 GMT"), std::nullopt) << "a signed day";
  EXPECT_EQ(parseHttpDate("Sun, 06 Foo 1994 08:49:37 GMT"), std::nullopt);
}

TEST(ContentTypeTest, ByExtensionIgnoringCase) {
  EXPECT_EQ(contentTypeFor("index.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeFor("app.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeFor("song.mp3"), "audio/mpeg");
  EXPECT_EQ(contentTypeFor("font.woff2"), "font/woff2");
  // The last extension decides, and an unknown one falls back to the general type.
  EXPECT_EQ(contentTypeFor("archive.tar.unknown"), "application/octet-stream");
  EXPECT_EQ(contentTypeFor("no-extension"), "application/octet-stream");
  // The dot belongs to the directory, so the file itself has no extension.
  EXPECT_EQ(contentTypeFor("dir.d/file"), "application/octet-stream");
}

// A name that ends where its memory ends is matched without reading past its last byte.
TEST(ContentTypeTest, MatchesWithinTheNamesOwnBytes) {
  for (const std::string_view name : {"a.PDF", "b.Mp3"}) {
    // An allocation of exactly the name's size with no terminator, so a memory checker can catch a
    // read one byte too far.
    const auto exact = std::make_unique<char[]>(name.size());
    std::copy(name.begin(), name.end(), exact.get());
    EXPECT_NE(contentTypeFor({exact.get(), name.size()}), "application/octet-stream") << name;
  }
}

TEST(RouterTest, LongestMatchingPrefixOrExactPathWins) {
  Router router;
  router.text("/", {});
  router.text("/files/", {});
  router.text("/files/pic/", {});
  // The same path is registered for both kinds of handler, and find must return the two together.
  // Without a trailing slash the path matches exactly.
  router.upload("/upload", {});
  router.text("/upload", {});

  // The handlers are empty, so the tests compare the pointers that find returns. Equal pointers
  // mean the same route.
  const auto textOf = [&](std::string_view path) { return router.find(path).text; };
  EXPECT_EQ(textOf("/files/pic/a.png"), textOf("/files/pic/"));
  EXPECT_NE(textOf("/files/pic/a.png"), textOf("/files/"));
  EXPECT_EQ(textOf("/files/doc.txt"), textOf("/files/"));
  EXPECT_EQ(textOf("/files"), textOf("/"));  // "/files/" is a prefix, not "/files"
  EXPECT_NE(router.find("/upload").upload, nullptr);
  EXPECT_NE(router.find("/upload").text, nullptr);
  // Falls through to "/", which has a text handler but no upload handler.
  EXPECT_EQ(router.find("/uploads").upload, nullptr);

  Router empty;
  EXPECT_EQ(empty.find("/").text, nullptr);
}

}  // namespace
}  // namespace http
