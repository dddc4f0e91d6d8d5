/*
 * Feeds PROPFIND, PROPPATCH and LOCK bodies to their parsers and checks both the values read and
 * the refusals. For a refusal, thrownBy captures the status and message of what the parser throws:
 * 400 for a body that is malformed or asks nothing clear, 413 for one that passes a size limit. An
 * empty body means something different to each parser: all properties for PROPFIND, an error for
 * PROPPATCH, and no lock request at all for LOCK.
 */
#include "dav/RequestBodies.h"

#include "DavTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dav {
namespace {

using testing::HasSubstr;
using Kind = PropfindRequest::Kind;
using Action = PropertyUpdate::Action;

TEST(PropfindBodyTest, ReadsEachKindOfRequest) {
  // A body of nothing but a line end counts as empty too and is not refused as malformed XML.
  EXPECT_EQ(parsePropfind("").kind, Kind::AllProp);
  EXPECT_EQ(parsePropfind("\r\n").kind, Kind::AllProp);
  EXPECT_EQ(parsePropfind("<propfind xmlns=\"DAV:\"><propname/></propfind>").kind, Kind::PropName);

  // Names are kept in document order with their namespaces resolved: xmlns="" puts nons in no
  // namespace. Text inside a requested property is ignored, and so is the unknown element beside
  // prop.
  const PropfindRequest prop = parsePropfind(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<D:propfind xmlns:D=\"DAV:\" xmlns:N=\"urn:netdisk:\"><D:prop>\n"
      "  <D:getetag/> <N:shared/> <nons xmlns=\"\"/> <D:displayname>ignored</D:displayname>\n"
      "</D:prop><D:unknown/></D:propfind>");
  EXPECT_EQ(prop.kind, Kind::Prop);
  EXPECT_EQ(
      prop.properties,
      (std::vector<XmlName>{
          davName("getetag"), {"urn:netdisk:", "shared"}, {"", "nons"}, davName("displayname")}));

  // The names under include are kept apart from properties, and the kind stays AllProp.
  const PropfindRequest all = parsePropfind(
      "<propfind xmlns=\"DAV:\"><allprop/><include><lockdiscovery/><x xmlns=\"urn:x\"/>"
      "</include></propfind>");
  EXPECT_EQ(all.kind, Kind::AllProp);
  EXPECT_EQ(all.include, (std::vector<XmlName>{davName("lockdiscovery"), {"urn:x", "x"}}));
}

TEST(PropfindBodyTest, RefusesBodiesThatAskNothingClear) {
  struct Case {
    const char* body;
    const char* says;
  };
  // A propfind must hold one of its request forms: none and two at once get the same message. The
  // first body declares no namespace, so its root is reported with empty braces, and include is
  // refused beside prop.
  const Case cases[] = {
      {"<propfind/>", "root element is {}propfind, not {DAV:}propfind"},
      {"<D:prop xmlns:D=\"DAV:\"/>", "not {DAV:}propfind"},
      {"<propfind xmlns=\"DAV:\"/>", "exactly one of"},
      {"<propfind xmlns=\"DAV:\"><allprop/><propname/></propfind>", "exactly one of"},
      {"<propfind xmlns=\"DAV:\"><prop/><include/></propfind>", "include goes only with"},
      {"<propfind xmlns=\"DAV:\"><prop>", "not well-formed"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = thrownBy([&] { parsePropfind(c.body); });
    EXPECT_EQ(thrown.status, 400u) << c.body;
    EXPECT_THAT(thrown.message, HasSubstr(c.says)) << c.body;
  }
  // The body itself is valid, so the 10-byte limit alone causes the refusal, and the status is 413
  // rather than 400.
  EXPECT_EQ(thrownBy([] {
              parsePropfind("<propfind xmlns=\"DAV:\"><allprop/></propfind>", {.maxBytes = 10});
            }).status,
            413u);
}

TEST(ProppatchBodyTest, KeepsTheOrderValuesAndLanguage) {
  // Updates come out flat, one for each property, in document order across the set and remove
  // blocks. That order matters, since PROPPATCH instructions are carried out in the order they are
  // written.
  const std::vector<PropertyUpdate> updates = parseProppatch(
      "<D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"http://ns.example.com/z/\">"
      "<D:set xml:lang=\"en\"><D:prop><Z:Author>Jim <Z:b>Whitehead</Z:b></Z:Author>"
      "<Z:empty/></D:prop></D:set>"
      "<D:remove><D:prop><Z:Copyright-Owner/></D:prop></D:remove>"
      "<D:set><D:prop><Z:Title xml:lang=\"zh\">标题</Z:Title></D:prop></D:set>"
      "</D:propertyupdate>");
  ASSERT_EQ(updates.size(), 4u);
  EXPECT_EQ(updates[0].action, Action::Set);
  EXPECT_EQ(updates[0].name, (XmlName{"http://ns.example.com/z/", "Author"}));
  // The value is the property's inner markup. Z:b declares D and Z again, although it does not use
  // D, so the fragment can be read without the request that surrounded it.
  EXPECT_EQ(updates[0].value,
            "Jim <Z:b xmlns:D=\"DAV:\" xmlns:Z=\"http://ns.example.com/z/\">Whitehead</Z:b>");
  EXPECT_EQ(updates[0].lang, "en");
  // An empty element is still an update, one whose value is the empty string.
  EXPECT_EQ(updates[1].value, "");
  // The language comes from the enclosing set element and reaches both properties in it; Title
  // below carries its own.
  EXPECT_EQ(updates[1].lang, "en");
  EXPECT_EQ(updates[2].action, Action::Remove);
  EXPECT_EQ(updates[2].name.local, "Copyright-Owner");
  EXPECT_EQ(updates[3].value, "标题");
  EXPECT_EQ(updates[3].lang, "zh");
}

// Every top-level element of a value declares the namespaces in scope again: a long one
// declared once on the root would otherwise come back once for each of them.
TEST(ProppatchBodyTest, CapsTheValuesItKeeps) {
  // The namespace name is a little over 10000 bytes, and each of the 100 empty elements in p
  // repeats it, so a body of some ten thousand bytes grows to a value of over 1000000. The value
  // of q is plain text and declares nothing.
  std::string body =
      "<D:propertyupdate xmlns:D=\"DAV:\" xmlns:long=\"urn:" + std::string(10000, 'n') +
      "\"><D:set><D:prop><p>";
  for (int i = 0; i < 100; ++i) body += "<e/>";
  body += "</p><q>short</q></D:prop></D:set></D:propertyupdate>";
  const std::vector<PropertyUpdate> kept = parseProppatch(body, {.maxKeptBytes = 2000000});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_GT(kept[0].value.size(), 1000000u);
  // The body is the one accepted above; only the lower cap turns it into a refusal.
  const Thrown thrown = thrownBy([&] { parseProppatch(body, {.maxKeptBytes = 500000}); });
  EXPECT_EQ(thrown.status, 413u);
  EXPECT_THAT(thrown.message, HasSubstr("come to more than 500000 bytes"));
  // The cap is on all the values of the body together.
  const std::size_t both = kept[0].value.size() + kept[1].value.size();
  // The cap is inclusive: a total equal to it passes, and one byte less refuses. Since q's value
  // is 5 bytes, both - 1 is still larger than either value alone, so only their sum can go over
  // it.
  EXPECT_NO_THROW(parseProppatch(body, {.maxKeptBytes = both}));
  EXPECT_EQ(thrownBy([&] { parseProppatch(body, {.maxKeptBytes = both - 1}); }).status, 413u);
}

TEST(ProppatchBodyTest, RefusesBodiesWithoutProperties) {
  // Each body stops one step short of naming a property: nothing at all, no set, no prop, an empty
  // prop. The last one names a property but under the wrong root.
  const char* bodies[] = {
      "",
      "<propertyupdate xmlns=\"DAV:\"/>",
      "<propertyupdate xmlns=\"DAV:\"><set/></propertyupdate>",
      "<propertyupdate xmlns=\"DAV:\"><set><prop/></set></propertyupdate>",
      "<propfind xmlns=\"DAV:\"><set><prop><x/></prop></set></propfind>",
  };
  for (const char* body : bodies)
    EXPECT_EQ(thrownBy([&] { parseProppatch(body); }).status, 400u) << body;
}

TEST(LockBodyTest, ReadsScopeAndOwner) {
  EXPECT_FALSE(parseLock(""));  // a refresh

  // The first body gives scope, type and owner in the usual order, with a prefix and single-quoted
  // attributes.
  const std::optional<LockRequest> exclusive = parseLock(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
      "<D:lockinfo xmlns:D='DAV:'><D:lockscope><D:exclusive/></D:lockscope>"
      "<D:locktype><D:write/></D:locktype>"
      "<D:owner><D:href>http://example.org/~ejw/contact.html</D:href></D:owner></D:lockinfo>");
  ASSERT_TRUE(exclusive);
  EXPECT_EQ(exclusive->scope, LockScope::Exclusive);
  // The owner is kept as markup, not as text, and declares its prefix itself so that it can later
  // be written into a lock answer.
  EXPECT_EQ(exclusive->owner,
            "<D:href xmlns:D=\"DAV:\">http://example.org/~ejw/contact.html</D:href>");

  // Here the type comes before the scope and the namespace is the default one, so neither child
  // order nor prefix may matter. A missing owner reads as an empty string.
  const std::optional<LockRequest> shared = parseLock(
      "<lockinfo xmlns=\"DAV:\"><locktype><write/></locktype><lockscope><shared/></lockscope>"
      "</lockinfo>");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->scope, LockScope::Shared);
  EXPECT_EQ(shared->owner, "");
}

TEST(LockBodyTest, RefusesWhatIsNotAWriteLockOfOneScope) {
  struct Case {
    const char* body;
    const char* says;
  };
  // The scope must hold exactly one choice, so an empty lockscope and one with both get the same
  // message. The write type has to be stated: leaving it out is refused just as another type is.
  // The last body fails at its root, which is in no namespace.
  const Case cases[] = {
      {"<lockinfo xmlns=\"DAV:\"><locktype><write/></locktype></lockinfo>", "no {DAV:}lockscope"},
      {"<lockinfo xmlns=\"DAV:\"><lockscope/><locktype><write/></locktype></lockinfo>",
       "one of {DAV:}exclusive and {DAV:}shared"},
      {"<lockinfo xmlns=\"DAV:\"><lockscope><exclusive/><shared/></lockscope>"
       "<locktype><write/></locktype></lockinfo>",
       "one of {DAV:}exclusive and {DAV:}shared"},
      {"<lockinfo xmlns=\"DAV:\"><lockscope><shared/></lockscope></lockinfo>", "no {DAV:}locktype"},
      {"<lockinfo xmlns=\"DAV:\"><lockscope><shared/></lockscope><locktype><read/></locktype>"
       "</lockinfo>",
       "must be {DAV:}write"},
      {"<lockinfo><lockscope><shared/></lockscope></lockinfo>", "not {DAV:}lockinfo"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = thrownBy([&] { parseLock(c.body); });
    EXPECT_EQ(thrown.status, 400u) << c.body;
    EXPECT_THAT(thrown.message, HasSubstr(c.says)) << c.body;
  }
}

}  // namespace
}  // namespace dav
