/*
 * Feeds literal XML bodies to parseXml and checks the tree it builds, the refusals and the limits,
 * then checks the way back. Content written by contentFragment and strings written by the two
 * escape functions must parse again, the former to the same tree in a document with other
 * prefixes. Refusals are seen through thrownBy, which returns the status and message of what its
 * lambda threw. The helpers propertyUpdate and firstProperty belong together, since the second
 * walks down the nesting that the first builds.
 */
#include "dav/XmlFragment.h"
#include "dav/XmlReader.h"
#include "dav/XmlText.h"

#include "DavTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dav {
namespace {

using testing::HasSubstr;

TEST(XmlReaderTest, ResolvesNamespacesKeepsPrefixesAndJoinsText) {
  const auto root = parseXml(
      "<?xml version=\"1.0\"?>\n"
      "<D:propfind xmlns:D=\"DAV:\" xmlns=\"urn:default\" xml:lang=\"zh-CN\">"
      "<D:prop><size/><x:size xmlns:x=\"urn:x\" a=\"1\" x:b=\"2\"/></D:prop>"
      "<note>a &amp; b<![CDATA[ <c> ]]>&#x6587;</note></D:propfind>");
  EXPECT_TRUE(root->name.is("DAV:", "propfind"));
  EXPECT_EQ(root->prefix, "D");
  // The two xmlns attributes are kept in document order, D first and then the default namespace
  // under an empty prefix. The xml:lang beside them is no declaration.
  ASSERT_EQ(root->declarations.size(), 2u);
  EXPECT_EQ(root->declarations[1].prefix, "");
  EXPECT_EQ(root->declarations[1].uri, "urn:default");

  const XmlElement* prop = root->find(davName("prop"));
  ASSERT_NE(prop, nullptr);
  const auto names = prop->elements();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0]->name.is("urn:default", "size"));
  EXPECT_EQ(names[0]->prefix, "");
  EXPECT_TRUE(names[1]->name.is("urn:x", "size"));
  // The element carries three attributes in the source, but xmlns:x is a declaration and is not
  // counted here.
  ASSERT_EQ(names[1]->attributes.size(), 2u);
  // An attribute without a prefix is in no namespace. The default urn:default reaches element
  // names such as size, not attribute names.
  EXPECT_TRUE(names[1]->attributes[0].name.is("", "a"));
  EXPECT_TRUE(names[1]->attributes[1].name.is("urn:x", "b"));
  EXPECT_EQ(names[1]->attributes[1].value, "2");
  EXPECT_EQ(names[1]->lang, "zh-CN");  // inherited
  EXPECT_EQ(names[1]->parent, prop);

  const XmlElement* note = root->find({"urn:default", "note"});
  ASSERT_NE(note, nullptr);
  // The entity, the CDATA section and the character reference may reach a parser's handlers in
  // pieces, yet they must end up as one text child.
  EXPECT_EQ(note->children.size(), 1u);
  // The reference &#x6587; comes out as the UTF-8 bytes E6 96 87.
  EXPECT_EQ(note->text(), "a & b <c> \xE6\x96\x87");
}

TEST(XmlReaderTest, ReadsTheEncodingTheBodyDeclares) {
  // "<a>é</a>" in ISO-8859-1 comes out in UTF-8.
  const auto root = parseXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>");
  EXPECT_EQ(root->text(), "\xC3\xA9");
}

// Every document type declaration is refused before its internal subset is read, so no entity,
// internal, external or parameter, is ever declared, let alone expanded.
TEST(XmlReaderTest, RefusesDocumentTypeDeclarations) {
  // The member what names the case in a failure message, as the bodies are too long to tell apart
  // quickly.
  struct Case {
    const char* what;
    const char* body;
  };
  const Case cases[] = {
      {"billion laughs",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
       "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
       "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
       "<D:propfind xmlns:D=\"DAV:\"><D:prop><x>&lol3;</x></D:prop></D:propfind>"},
      {"external entity", "<!DOCTYPE d [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><d>&xxe;</d>"},
      {"parameter entity fetched from outside",
       "<!DOCTYPE d [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/evil.dtd\"> %p;]><d/>"},
      {"external subset", "<!DOCTYPE d SYSTEM \"http://127.0.0.1:1/d.dtd\"><d/>"},
      {"default attributes, which multiply a small body",
       "<!DOCTYPE d [<!ATTLIST e v CDATA \"many bytes\">]><d><e/><e/></d>"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = thrownBy([&] { parseXml(c.body); });
    EXPECT_EQ(thrown.status, 400u) << c.what;
    EXPECT_THAT(thrown.message, HasSubstr("document type declaration")) << c.what;
  }
}

TEST(XmlReaderTest, RefusesWhatIsNotWellFormedSayingWhere) {
  struct Case {
    const char* body;
    // A part of the expected message, with the position where the case fixes one.
    const char* says;
  };
  // Positions count from 1. In <a><b></a> the start tags take columns 1 to 6 and the opening of
  // the end tag 7 and 8, so the mismatched name stands at column 9.
  const Case cases[] = {
      {"", "no element found"},
      {"<a><b></a>", "mismatched tag (line 1, column 9)"},
      {"<a>\n&nbsp;</a>", "undefined entity (line 2"},
      {"<x:a/>", "unbound prefix"},
      // an empty namespace name for a prefix is not allowed (XML namespaces 1.0)
      {"<D:propfind xmlns:D=\"DAV:\"><D:prop><bar:foo xmlns:bar=\"\"/></D:prop></D:propfind>",
       "undeclare"},
      {"<a/><b/>", "junk after document element"},
      {"<a>\xFF</a>", "not well-formed"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = thrownBy([&] { parseXml(c.body); });
    EXPECT_EQ(thrown.status, 400u) << c.body;
    EXPECT_THAT(thrown.message, HasSubstr("not well-formed XML")) << c.body;
    EXPECT_THAT(thrown.message, HasSubstr(c.says)) << c.body;
  }
}

TEST(XmlReaderTest, CapsBytesDepthAndElements) {
  const XmlLimits limits{.maxBytes = 100, .maxDepth = 3, .maxElements = 4, .maxAttributes = 3};
  // Sits exactly on three of the limits: levels a, b and c, elements a, b, c and d, and attributes
  // x, y and z. The limits are therefore inclusive.
  EXPECT_NO_THROW(parseXml("<a x=\"1\"><b y=\"2\"><c/></b><d z=\"3\"/></a>", limits));

  // The tags add 7 bytes to the 100 of text, which makes 107. Size is answered with 413, while the
  // limits on structure below give 400.
  Thrown thrown = thrownBy([&] { parseXml("<a>" + std::string(100, 'x') + "</a>", limits); });
  EXPECT_EQ(thrown.status, 413u);
  EXPECT_THAT(thrown.message, HasSubstr("107 bytes; at most 100"));

  // The body has exactly four elements, which is allowed, so it is the fourth level that trips.
  thrown = thrownBy([&] { parseXml("<a><b><c><d/></c></b></a>", limits); });
  EXPECT_EQ(thrown.status, 400u);
  EXPECT_THAT(thrown.message, HasSubstr("deeper than 3 levels"));

  // Five elements on two levels, so depth cannot be the reason.
  thrown = thrownBy([&] { parseXml("<a><b/><b/><b/><b/></a>", limits); });
  EXPECT_EQ(thrown.status, 400u);
  EXPECT_THAT(thrown.message, HasSubstr("more than 4 elements"));

  // Neither element has more than three attributes. The count runs over the whole body, 1 + 3 = 4.
  thrown = thrownBy([&] { parseXml("<a x=\"1\"><b y=\"2\" z=\"3\" w=\"4\"/></a>", limits); });
  EXPECT_EQ(thrown.status, 400u);
  EXPECT_THAT(thrown.message, HasSubstr("more than 3 attributes"));
  // Declarations draw on the same allowance as attributes: two on a and two attributes on b make
  // 4.
  thrown = thrownBy(
      [&] { parseXml("<a xmlns:x=\"u\" xmlns:y=\"u\"><b z=\"1\" w=\"2\"/></a>", limits); });
  EXPECT_THAT(thrown.message, HasSubstr("more than 3 attributes and namespace declarations"));

  // The defaults hold against a deep body.
  std::string deep;
  // 300,000 bytes that nest 100,000 levels without closing one.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_EQ(thrownBy([&] { parseXml(deep); }).status, 400u);
}

// The property `name` of a body that sets it, parsed.
std::unique_ptr<XmlElement> propertyUpdate(const std::string& inside) {
  // D and q are declared on the root, outside the property, so a fragment cut out of the property
  // has to bring these declarations along.
  return parseXml("<D:propertyupdate xmlns:D=\"DAV:\" xmlns:q=\"urn:qnames\"><D:set><D:prop>" +
                  inside + "</D:prop></D:set></D:propertyupdate>");
}

// Steps down three levels by first child element, from D:propertyupdate through D:set and D:prop.
// The steps are not checked, so the tree must have that depth. The reference points into the tree,
// so the root must outlive it.
const XmlElement& firstProperty(const XmlElement& root) {
  return *root.elements()[0]->elements()[0]->elements()[0];
}

// Whether two trees hold the same names, attributes, text and xml:lang, prefixes aside.
void expectSameContent(const XmlElement& a, const XmlElement& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.lang, b.lang);
  // The sizes must agree before the loop indexes both lists. A failed ASSERT returns from this
  // call alone, so in a nested call the caller goes on with its next child.
  ASSERT_EQ(a.attributes.size(), b.attributes.size()) << describe(a.name);
  for (std::size_t i = 0; i < a.attributes.size(); ++i) {
    // Attributes are compared by position, so their order has to survive as well.
    EXPECT_EQ(a.attributes[i].name, b.attributes[i].name);
    EXPECT_EQ(a.attributes[i].value, b.attributes[i].value);
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << describe(a.name);
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    // A child is an element or text. Negating the pointers turns them into booleans, so this
    // compares the kind of child and not addresses.
    ASSERT_EQ(!a.children[i].element, !b.children[i].element);
    if (a.children[i].element) {
      expectSameContent(*a.children[i].element, *b.children[i].element);
    } else {
      EXPECT_EQ(a.children[i].text, b.children[i].text);
    }
  }
}

TEST(XmlFragmentTest, WrittenBackElsewhereReadsAsTheSameContent) {
  // In the second value the parser reads \r\n as one line feed, while &#13; yields a real carriage
  // return. That one must be written back as a reference, or the second parse would turn it into a
  // line feed.
  const std::string values[] = {
      "",
      "plain text &amp; &lt;tags&gt; \"quoted\" line\r\nend\t cr&#13;kept",
      std::string("<x:author xmlns:x=\"urn:x\" x:role=\"main\" note=\"a&#10;b&#9;&quot;\">") +
          "李 <x:given>Lei</x:given> &amp; co</x:author> tail",
      "<q:ref>q:thing</q:ref>",  // a QName in content, its prefix declared on the root
      "<plain xmlns=\"urn:default\"><inner xml:lang=\"en\">hi</inner></plain>",
      "<D:href>/dav/a</D:href>",
  };
  for (const std::string& value : values) {
    const auto original = propertyUpdate("<p:prop xmlns:p=\"urn:p\">" + value + "</p:prop>");
    // The fragment holds what is inside p:prop but not the element itself, so the wrapper below
    // supplies p:prop again.
    const std::string fragment = contentFragment(firstProperty(*original));
    // Written back where D means something else and q is not declared, and parsed again.
    const auto copy = parseXml("<D:multistatus xmlns:D=\"urn:elsewhere\"><D:a><D:b>" +
                               std::string("<p:prop xmlns:p=\"urn:p\">") + fragment +
                               "</p:prop></D:b></D:a></D:multistatus>");
    expectSameContent(firstProperty(*original), firstProperty(*copy));
  }
}

TEST(XmlFragmentTest, DeclaresTheNamespacesInScopeSoQNamesInContentKeepTheirMeaning) {
  const auto root = propertyUpdate("<p:prop xmlns:p=\"urn:p\"><q:ref>q:thing</q:ref></p:prop>");
  // The declarations run from the outside in, D and q from the root and then p from the property.
  // The writer cannot know that q:thing in the text uses a prefix, so p is declared too although
  // nothing here needs it.
  EXPECT_EQ(contentFragment(firstProperty(*root)),
            "<q:ref xmlns:D=\"DAV:\" xmlns:q=\"urn:qnames\" xmlns:p=\"urn:p\">q:thing</q:ref>");
}

TEST(XmlTextTest, EscapesAndReplacesWhatXmlCannotHold) {
  struct Case {
    // A view with its own length, because one case holds a NUL byte that would end a C string.
    std::string_view in;
    const char* text;
    const char* attribute;
  };
  // Attributes get references for tabs and line feeds because a parser turns literal ones into
  // blanks there. A carriage return needs one in both places, as a literal one is read as a line
  // feed. What XML cannot hold becomes U+FFFD, bytes EF BF BD: NUL, 01, U+FFFE and the lone C3,
  // whose following byte 28 stays as a bracket.
  const Case cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {"\"q\"\t\n\r", "\"q\"\t\n&#13;", "&quot;q&quot;&#9;&#10;&#13;"},
      {std::string_view("a\0b\x01", 4),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"\xE6\x88\x91 \xC3\x28 \xEF\xBF\xBE", "\xE6\x88\x91 \xEF\xBF\xBD( \xEF\xBF\xBD",
       "\xE6\x88\x91 \xEF\xBF\xBD( \xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80\x7F", "\xF0\x9F\x98\x80\x7F", "\xF0\x9F\x98\x80\x7F"},
  };
  for (const Case& c : cases) {
    std::string text;
    appendEscapedText(text, c.in);
    EXPECT_EQ(text, c.text);
    std::string attribute;
    appendEscapedAttribute(attribute, c.in);
    EXPECT_EQ(attribute, c.attribute);
    // Whatever went in, the result reads back as well-formed XML.
    std::string document = "<a b=\"";
    document += attribute;
    document += "\">";
    document += text;
    document += "</a>";
    EXPECT_NO_THROW(parseXml(document));
  }
}

}  // namespace
}  // namespace dav
