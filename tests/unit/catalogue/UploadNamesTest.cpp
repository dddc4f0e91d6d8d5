// How an upload's client name becomes title, extension, category and stored name.
#include "catalogue/Categories.h"
#include "catalogue/StoredNames.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace catalogue;

TEST(UploadNames, CategoryByLoweredExtension) {
  struct Case {
    const char* name;
    const char* extension;
    const char* category;
  } cases[] = {
      {"Photo.JPG", ".jpg", "pic"}, {"a.jpeg", ".jpeg", "pic"},
      {"a.png", ".png", "pic"},     {"a.gif", ".gif", "pic"},
      {"a.BMP", ".bmp", "pic"},     {"a.avi", ".avi", "video"},
      {"a.wmv", ".wmv", "video"},   {"a.mp4", ".mp4", "video"},
      {"a.rmvb", ".rmvb", "video"}, {"a.mp3", ".mp3", "music"},
      {"a.wma", ".wma", "music"},   {"a.Ogg", ".ogg", "music"},
      {"a.doc", ".doc", "doc"},     {"a.pdf", ".pdf", "doc"},
      {"a.xls", ".xls", "doc"},     {"a.ppt", ".ppt", "doc"},
      {"a.txt", ".txt", "doc"},     {"archive.tar.gz", ".gz", "other"},
      {"a.docx", ".docx", "other"}, {"a.xlsx", ".xlsx", "other"},
      {"a.pptx", ".pptx", "other"}, {"a.jpe", ".jpe", "other"},
      {"a.mpeg", ".mpeg", "other"}, {"README", "", "other"},
      {"报告.TXT", ".txt", "doc"},  {"a.ÄVI", ".Ävi", "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lowerExtension(c.name), c.extension) << c.name;
    EXPECT_EQ(categoryOf(lowerExtension(c.name)).key, c.category) << c.name;
  }
}

TEST(UploadNames, CategoriesAreFoundByTheirExactKey) {
  EXPECT_EQ(category("music").extensions.size(), 3U);
  EXPECT_EQ(category("other").extensions.size(), 0U);
  EXPECT_THROW(category("Doc"), std::invalid_argument) << "keys are compared exactly";
}

TEST(UploadNames, TitleIsTheLastComponentAndBadNamesAreRefused) {
  EXPECT_EQ(clientTitle("C:\\Users\\ann\\Photo.JPG"), "Photo.JPG");
  EXPECT_EQ(clientTitle("d:report.txt"), "report.txt");
  EXPECT_EQ(clientTitle("../../etc/passwd"), "passwd");
  EXPECT_EQ(clientTitle("报告 1.txt"), "报告 1.txt");
  EXPECT_TRUE(titleProblem("Photo.JPG").empty());
  EXPECT_FALSE(titleProblem("").empty());
  EXPECT_FALSE(titleProblem(clientTitle("C:\\dir\\")).empty());
  EXPECT_FALSE(titleProblem(std::string("a\0b.txt", 7)).empty());
  EXPECT_FALSE(titleProblem("a\nb.txt").empty());
}

TEST(UploadNames, StoredNameIsSeventeenDigitsOfTheLocalTimeAndTheExtension) {
  std::tm t{};
  t.tm_year = 2019 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 18;
  t.tm_hour = 14;
  t.tm_min = 30;
  t.tm_sec = 5;
  t.tm_isdst = -1;
  auto when =
      std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(123);
  EXPECT_EQ(storedName(when, ".jpg"), "20190718143005123.jpg");
  EXPECT_EQ(storedName(when, ""), "20190718143005123");
  EXPECT_EQ(entryTime(when), "2019-07-18 14:30:05");
}

}  // namespace
