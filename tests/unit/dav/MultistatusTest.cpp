/*
 * Drives the WebDAV response writer and reads its output back through parseXml, so the checks look
 * at parsed names and text; only the plain error body is compared byte for byte. The writer tests
 * share one nesting: beginResponse, then either a status or a propstat opened, filled and closed
 * with its status, then endResponse, and finish hands over the whole body. One test starts from
 * parseProppatch instead of hand-made values, which covers the path from a request's XML to a
 * later answer. Lock and error bodies made without a writer are checked beside it.
 */
#include "dav/Multistatus.h"
#include "dav/RequestBodies.h"
#include "dav/XmlReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dav {
namespace {

using std::chrono::seconds;

// Every href expected below begins with this prefix, so changing it means changing those strings
// too.
constexpr std::string_view kMount = "/dav";

// Throws when the element is absent, so a missing one fails the test with its name in the message
// and calls can be chained without null checks. Where absence is the thing expected, the tests
// call find directly.
const XmlElement& child(const XmlElement& parent, std::string_view local,
                        std::string_view space = kDavNamespace) {
  const XmlElement* found = parent.find({std::string(space), std::string(local)});
  if (!found) throw std::runtime_error("no {" + std::string(space) + "}" + std::string(local));
  return *found;
}

TEST(MultistatusTest, WritesResponsesWithPropstatsByStatus) {
  MultistatusWriter writer(kMount);
  // Space, percent, hash and question mark would each change the meaning of a URL if left bare, so
  // this name exercises the escaping of the href. The false flag means no slash at the end.
  writer.beginResponse({{"我的文件", "a b 100% #1?.txt"}, false});
  writer.beginPropstat();
  writer.textProperty(davName("displayname"), "a b 100% #1?.txt <&>");
  writer.textProperty({"urn:netdisk:", "shared"}, "1");
  writer.textProperty({"urn:other", "colour"}, "red");
  // An empty namespace has to come back empty, although the elements around it are in DAV:.
  writer.textProperty({"", "plain"}, "p");
  // XML reserves this namespace for the prefix xml, so it cannot be given a made-up prefix the way
  // urn:other can.
  writer.textProperty({std::string(kXmlNamespace), "reserved"}, "x");
  writer.resourceType(false);
  writer.endPropstat(200);
  // The statuses are interleaved on purpose: 404, 403, 404 must come out as two propstats, not
  // three. The 404 group comes first because its status is met first, and it keeps its two names
  // in the order given.
  const PropertyStatus missing[] = {
      {davName("quota-used-bytes"), 404},
      {{"urn:x", "a"}, 403},
      {{"urn:x", "b"}, 404},
  };
  writer.propertyStatuses(missing);
  writer.endResponse();
  // The same folder with the flag true ends its href in a slash. This response carries one status
  // of its own and no propstat.
  writer.beginResponse({{"我的文件"}, true});
  // The second argument becomes an element inside error, next to the status line.
  writer.status(423, "lock-token-submitted");
  writer.endResponse();
  const std::string body = writer.finish();

  const auto root = parseXml(body);
  ASSERT_TRUE(root->name.is("DAV:", "multistatus"));
  const auto responses = root->elements();
  // A fatal check, because the lines after it index into the list.
  ASSERT_EQ(responses.size(), 2u);

  const XmlElement& file = *responses[0];
  // Each Chinese character is three UTF-8 bytes and so three escapes: 我 becomes %E6%88%91. The
  // slashes between segments stay bare.
  EXPECT_EQ(child(file, "href").text(),
            "/dav/%E6%88%91%E7%9A%84%E6%96%87%E4%BB%B6/a%20b%20100%25%20%231%3F.txt");
  const auto propstats = file.elements();
  ASSERT_EQ(propstats.size(), 4u);  // href, 200, 404, 403
  const XmlElement& found = child(*propstats[1], "prop");
  // The markup characters return as plain text only if they were escaped on writing; bare ones
  // would break the XML.
  EXPECT_EQ(child(found, "displayname").text(), "a b 100% #1?.txt <&>");
  EXPECT_EQ(child(found, "shared", "urn:netdisk:").text(), "1");
  EXPECT_EQ(child(found, "colour", "urn:other").text(), "red");
  EXPECT_EQ(child(found, "plain", "").text(), "p");
  EXPECT_EQ(child(found, "reserved", kXmlNamespace).text(), "x");
  EXPECT_TRUE(child(found, "resourcetype").children.empty());
  EXPECT_EQ(child(*propstats[1], "status").text(), "HTTP/1.1 200 OK");

  EXPECT_EQ(child(*propstats[2], "status").text(), "HTTP/1.1 404 Not Found");
  const auto notFound = child(*propstats[2], "prop").elements();
  ASSERT_EQ(notFound.size(), 2u);
  EXPECT_TRUE(notFound[0]->name.is("DAV:", "quota-used-bytes"));
  EXPECT_TRUE(notFound[1]->name.is("urn:x", "b"));
  EXPECT_EQ(child(*propstats[3], "status").text(), "HTTP/1.1 403 Forbidden");
  EXPECT_TRUE(child(*propstats[3], "prop").elements()[0]->name.is("urn:x", "a"));

  const XmlElement& folder = *responses[1];
  EXPECT_EQ(child(folder, "href").text(), "/dav/%E6%88%91%E7%9A%84%E6%96%87%E4%BB%B6/");
  EXPECT_EQ(child(folder, "status").text(), "HTTP/1.1 423 Locked");
  EXPECT_NE(child(folder, "error").find(davName("lock-token-submitted")), nullptr);
}

// A dead property set by PROPPATCH and answered by PROPFIND holds the same content.
TEST(MultistatusTest, WritesStoredFragmentsBackFaithfully) {
  // The fragment collects what a second round of XML parsing could alter: a language on the
  // property itself, an escaped ampersand, a nested element, a line feed written as a character
  // reference in an attribute, and a CRLF in text.
  const std::vector<PropertyUpdate> updates = parseProppatch(
      "<D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>"
      "<Z:Author xml:lang=\"en\">Jim &amp; <Z:b kind=\"x&#10;y\">W</Z:b>\r\n</Z:Author>"
      "</D:prop></D:set></D:propertyupdate>");
  MultistatusWriter writer(kMount);
  writer.beginResponse({{"a"}, false});
  writer.beginPropstat();
  // The language travels beside the value because it sits on the property's own element, which the
  // value does not include.
  writer.fragmentProperty(updates[0].name, updates[0].value, updates[0].lang);
  writer.endPropstat(200);
  writer.endResponse();
  const auto root = parseXml(writer.finish());
  const XmlElement& author =
      child(child(child(*root->elements()[0], "propstat"), "prop"), "Author", "urn:z");
  EXPECT_EQ(author.lang, "en");
  // text() leaves out the nested element's W, so what remains is "Jim & " followed by the line
  // end, which XML parsing turns from CRLF into a single line feed.
  EXPECT_EQ(author.text(), "Jim & \n");
  const XmlElement& b = child(author, "b", "urn:z");
  EXPECT_EQ(b.text(), "W");
  // A bare line feed in an attribute is read as a space, so the writer has to put it out as a
  // character reference again for this to hold.
  EXPECT_EQ(b.attributes[0].value, "x\ny");
}

TEST(MultistatusTest, WritesLocksAndSupportedLocks) {
  // The two locks differ in every choice the writer makes: scope, depth, owner present or empty,
  // timeout set or none, and a root that is a folder or a file.
  const ActiveLock locks[] = {
      {LockScope::Exclusive,
       true,
       "<D:href xmlns:D=\"DAV:\">mailto:li@example.com</D:href>",
       seconds(3600),
       "urn:uuid:e71d4fae-5dec-11d0-a765-00a0c91e6bf6",
       {{"我的文件", "文档"}, true}},
      {LockScope::Shared, false, "", std::nullopt, "urn:uuid:2", {{"x"}, false}},
  };
  MultistatusWriter writer(kMount);
  writer.beginResponse({{"我的文件", "文档"}, true});
  writer.beginPropstat();
  writer.supportedLock();
  writer.lockDiscovery(locks);
  // An empty list still writes a lockdiscovery element, one with no children.
  writer.lockDiscovery({});
  writer.endPropstat(200);
  writer.endResponse();
  const auto root = parseXml(writer.finish());
  const XmlElement& prop = child(child(*root->elements()[0], "propstat"), "prop");

  const auto entries = child(prop, "supportedlock").elements();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(child(*entries[0], "lockscope").find(davName("exclusive")), nullptr);
  EXPECT_NE(child(*entries[1], "lockscope").find(davName("shared")), nullptr);
  EXPECT_NE(child(*entries[1], "locktype").find(davName("write")), nullptr);

  // Both lockdiscovery elements have the same name, so they are reached by position: 0 is
  // supportedlock, 1 holds the two locks and 2 is the empty one.
  const auto discoveries = prop.elements();
  const auto active = discoveries[1]->elements();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_TRUE(discoveries[2]->children.empty());
  const XmlElement& first = *active[0];
  EXPECT_NE(child(first, "lockscope").find(davName("exclusive")), nullptr);
  EXPECT_EQ(child(first, "depth").text(), "infinity");
  EXPECT_EQ(child(child(first, "owner"), "href").text(), "mailto:li@example.com");
  EXPECT_EQ(child(first, "timeout").text(), "Second-3600");
  EXPECT_EQ(child(child(first, "locktoken"), "href").text(),
            "urn:uuid:e71d4fae-5dec-11d0-a765-00a0c91e6bf6");
  EXPECT_EQ(child(child(first, "lockroot"), "href").text(),
            "/dav/%E6%88%91%E7%9A%84%E6%96%87%E4%BB%B6/%E6%96%87%E6%A1%A3/");
  const XmlElement& second = *active[1];
  EXPECT_NE(child(second, "lockscope").find(davName("shared")), nullptr);
  EXPECT_EQ(child(second, "depth").text(), "0");
  // An empty owner leaves the element out altogether instead of writing an empty one.
  EXPECT_EQ(second.find(davName("owner")), nullptr);
  EXPECT_EQ(child(second, "timeout").text(), "Infinite");

  // The body for a single lock has prop as its root, with no multistatus around it.
  const auto lock = parseXml(lockBody(locks[0], kMount));
  EXPECT_TRUE(lock->name.is("DAV:", "prop"));
  EXPECT_EQ(child(child(child(*lock, "lockdiscovery"), "activelock"), "timeout").text(),
            "Second-3600");
}

TEST(MultistatusTest, WritesErrorBodiesWithTheirPrecondition) {
  // Compared as an exact string, this also pins the XML declaration, the D prefix and the final
  // newline.
  EXPECT_EQ(errorBody("propfind-finite-depth"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<D:error xmlns:D=\"DAV:\"><D:propfind-finite-depth/></D:error>\n");
  // With paths given, the precondition element holds one href for each, in order. The path without
  // segments is the mount itself and comes out as "/dav/".
  const DavPath locked[] = {{{"a b"}, false}, {{}, true}};
  const auto root = parseXml(errorBody("lock-token-submitted", locked, kMount));
  const auto hrefs = child(*root, "lock-token-submitted").elements();
  ASSERT_EQ(hrefs.size(), 2u);
  EXPECT_EQ(hrefs[0]->text(), "/dav/a%20b");
  EXPECT_EQ(hrefs[1]->text(), "/dav/");
}

}  // namespace
}  // namespace dav
