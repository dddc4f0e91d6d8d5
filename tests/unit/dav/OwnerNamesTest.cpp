#include "dav/OwnerNames.h"

#include "dav/DavPath.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dav {
namespace {

// Every owner's segment is one the door's paths take (DavPath's rules), reads back as that owner
// alone, and differs from every other owner's.
TEST(OwnerNames, EveryOwnerHasOneSegmentThatReadsBackAsItAlone) {
  const std::string owners[] = {"ann", "Ann", "张三",   "a/b",  "a\\b",     ".",   "..", "...", "",
                                "50%", "%41", "a\x01z", "\x7f", "\xff\xfe", "a b", "%",  "%2E"};
  std::set<std::string> segments;
  for (const std::string& owner : owners) {
    const std::string segment = ownerSegment(owner);
    EXPECT_NO_THROW(parseDavPath("/dav/" + hrefOf({{segment}, false}, "").substr(1), "/dav"))
        << owner;
    EXPECT_EQ(ownerOfSegment(segment), owner) << segment;
    EXPECT_TRUE(segments.insert(segment).second) << "two owners share " << segment;
  }
  EXPECT_EQ(ownerSegment("a/b"), "a%2Fb");
  EXPECT_EQ(ownerSegment(".."), "%2E%2E");
  EXPECT_EQ(ownerSegment("张三"), "张三");
}

TEST(OwnerNames, ASegmentNoOwnerGivesNamesNoOwner) {
  for (const char* segment : {"%41", "%2e", "%2", "%zz", "a%", "%2F%", "%2f"}) {
    EXPECT_FALSE(ownerOfSegment(segment)) << segment;
  }
}

}  // namespace
}  // namespace dav
