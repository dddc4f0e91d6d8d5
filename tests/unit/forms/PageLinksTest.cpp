// The page's button of each category and the download link built from an entry.
#include "forms/CategoryButtons.h"
#include "forms/DownloadRes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace forms;

TEST(CategoryButtons, AreFoundByCategoryAndByMemberName) {
  EXPECT_EQ(buttonOfCategory("music").button, "btnFltMusic");
  // Walks the catalogue itself, so a category added there without a button fails here.
  for (const catalogue::Category& c : catalogue::kCategories) {
    EXPECT_EQ(buttonOfCategory(c.key).category, c.key);
  }
  EXPECT_THROW(buttonOfCategory("Doc"), std::invalid_argument) << "keys are compared exactly";
  ASSERT_NE(categoryButtonNamed("btnFltVideo"), nullptr);
  EXPECT_EQ(categoryButtonNamed("btnFltVideo")->category, "video");
  // The two lookups answer a miss differently: an unknown category throws, an unknown button name
  // gives null.
  EXPECT_EQ(categoryButtonNamed("btnUpload"), nullptr);
}

TEST(DownloadLink, PointsAtTheStoredFileWithEscapedSegments) {
  EXPECT_EQ(
      downloadLinkHtml("pic", "20190718143005123.jpg"),
      "<a href=\"files/pic/20190718143005123.jpg\" target=\"_blank\"><font face=\"宋体\" "
      "size=\"12\" >点击下载</font></a><br>如果不能正常下载，请鼠标右键点击链接，选“目标另存为“");
  // The quote becomes %22 and the blank %20, so a stored name cannot end the href attribute early.
  std::string odd = downloadLinkHtml("pic", "a\"b c.jpg");
  EXPECT_NE(odd.find("href=\"files/pic/a%22b%20c.jpg\""), std::string::npos) << odd;
}

}  // namespace
