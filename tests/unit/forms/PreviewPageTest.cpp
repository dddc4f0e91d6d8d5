// The preview page of a music entry, and which play addresses the launch frame may load.
#include "forms/PlayUrl.h"
#include "forms/PreviewPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using forms::fillPreviewPage;
using forms::previewTemplate;

// Counts overlapping matches too, as the search resumes one character after the last hit: "aaa"
// holds "aa" twice.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
    ++count;
  }
  return count;
}

TEST(PreviewPage, TemplateHoldsEachPlaceholderOnceInItsPlace) {
  std::string page = previewTemplate();
  EXPECT_EQ(occurrences(page, "[#@ResName@#]"), 1U);
  EXPECT_EQ(occurrences(page, "[#@试听名称@#]"), 1U);
  // The placeholder stands inside the quoted src after files/, so filling it has to supply
  // category and stored name together.
  EXPECT_NE(page.find(R"(src="files/[#@ResName@#]")"), std::string::npos);
  EXPECT_NE(page.find("<body>\n<p>[#@试听名称@#]</p>"), std::string::npos);
  EXPECT_NE(page.find(R"(<script src="../audiojs/audio.js"></script>)"), std::string::npos);
}

TEST(PreviewPage, FillsAddressAndTitle) {
  std::string page = fillPreviewPage(previewTemplate(), "music", "20190718140509123.mp3", "歌");
  EXPECT_NE(page.find(R"(src="files/music/20190718140509123.mp3")"), std::string::npos);
  EXPECT_NE(page.find("<p>试听曲目：歌</p>"), std::string::npos);
  EXPECT_EQ(page.find("[#@"), std::string::npos);
}

TEST(PreviewPage, ValuesAreEscapedWhereTheyMeetMarkupAndAddresses) {
  struct Case {
    std::string category, storedName, title;
    // The address is what must follow files/ in src, and the line is the whole paragraph, with the
    // fixed words before the title.
    std::string address, line;
  } cases[] = {
      {"music", "a.mp3", R"(<b>"Tom" & 'Jerry'</b>)", "music/a.mp3",
       "试听曲目：&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;"},
      {"music", R"(x"><script>alert(1)</script>.mp3)", "t",
       "music/x%22%3E%3Cscript%3Ealert%281%29%3C%2Fscript%3E.mp3", "试听曲目：t"},
      {"music", "../../db.sqlite3", "t", "music/..%2F..%2Fdb.sqlite3", "试听曲目：t"},
      {"mu/sic", "a b&c.mp3", "t", "mu%2Fsic/a%20b%26c.mp3", "试听曲目：t"},
      {"music", "歌.mp3", "[#@ResName@#]", "music/%E6%AD%8C.mp3", "试听曲目：[#@ResName@#]"},
      {"music", "", "", "music/", "试听曲目："},
  };
  // A slash inside a category or name becomes %2F, so "../../db.sqlite3" stays one segment,
  // "..%2F..%2Fdb.sqlite3". The title that reads like a placeholder must come out as typed, which
  // fails if inserted text is searched for placeholders again.
  for (const Case& c : cases) {
    std::string page = fillPreviewPage(previewTemplate(), c.category, c.storedName, c.title);
    EXPECT_NE(page.find(R"(src="files/)" + c.address + R"(")"), std::string::npos) << c.storedName;
    EXPECT_NE(page.find("<p>" + c.line + "</p>"), std::string::npos) << c.title;
    // The filled template has two script tags of its own. A third would mean that a value had
    // opened one.
    EXPECT_EQ(occurrences(page, "<script"), 2U) << c.storedName;
  }
}

TEST(StreamAddress, OnlyStreamAndWebSchemesAreLoaded) {
  struct Case {
    const char* address;
    bool loaded;
  } cases[] = {
      {"mms://media.example/video/a.wmv", true},
      {"MMS://media.example/video/", true},
      {"rtsp://media.example/live", true},
      {"http://media.example/a.asx", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {" javascript:alert(1)", false},
      {"java\tscript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"vbscript:msgbox", false},
      {"media.example/video", false},
      {"", false},
  };
  // MMS in capitals passes, so case does not matter in a scheme. An address without a scheme and
  // an empty one give false.
  for (const Case& c : cases) EXPECT_EQ(forms::isStreamAddress(c.address), c.loaded) << c.address;
}

}  // namespace
