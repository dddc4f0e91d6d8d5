/*
 * Checks how catalogue entries become file names in a WebDAV folder and how a name leads back to
 * its entry. FolderNames is built from all entries of a folder, since an entry's name depends on
 * the others; nameOf gives the name at an index and find goes the other way. Where a title clashes
 * or cannot be a path segment, the name carries the entry's id in the form numberedName builds.
 * The remaining tests cover category captions, internet shortcuts and the files that desktop
 * clients leave behind.
 */
#include "dav/TreeNames.h"

#include "catalogue/Categories.h"
#include "dav/DavPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dav {
namespace {

// An entry with a stored file and no play address; videoOnDemand builds the reverse. Category and
// address together are what isVideoOnDemand turns on.
catalogue::Entry upload(std::int64_t id, std::string title) {
  catalogue::Entry e;
  e.id = id;
  e.title = std::move(title);
  e.storedName = "20270102081500000.bin";
  e.category = std::string(catalogue::kOther);
  return e;
}

catalogue::Entry videoOnDemand(std::int64_t id, std::string title, std::string url) {
  catalogue::Entry e;
  e.id = id;
  e.title = std::move(title);
  e.playUrl = std::move(url);
  e.category = std::string(catalogue::kVideo);
  return e;
}

// Whether `name` passes the door's own path rules as one segment.
bool parsesAsSegment(const std::string& name) {
  // A round trip: the name is escaped into an href and parsed again. A slash or a dot segment in
  // it would change the segments or make the parser throw, and either fails the test.
  DavPath parsed = parseDavPath(hrefOf(DavPath{std::vector{name}, false}, "/dav"), "/dav");
  return parsed.segments == std::vector<std::string>{name};
}

TEST(TreeNames, FixedFoldersAndCategoryCaptions) {
  EXPECT_EQ(kOwnFolder, "我的文件");
  EXPECT_EQ(kSharedFolder, "公共资源");
  // Each pair is looked up both ways, key to caption and caption to key, so the two lookups cannot
  // drift apart.
  const std::pair<std::string_view, std::string_view> captions[] = {{"文档", catalogue::kDocuments},
                                                                    {"图片", catalogue::kPictures},
                                                                    {"音乐", catalogue::kMusic},
                                                                    {"视频", catalogue::kVideo},
                                                                    {"其它", catalogue::kOther}};
  for (const auto& [caption, key] : captions) {
    EXPECT_EQ(catalogue::category(key).caption, caption);
    ASSERT_NE(catalogue::categoryCaptioned(caption), nullptr) << caption;
    EXPECT_EQ(catalogue::categoryCaptioned(caption)->key, key);
  }
  // Captions match only as a whole: a space at the end, or 其他 in place of 其它, finds nothing.
  for (std::string_view other : {"doc", "文档 ", "其他", ""}) {
    EXPECT_EQ(catalogue::categoryCaptioned(other), nullptr) << other;
  }
}

// One folder's contents with the names it should show; what labels the case in failure messages.
struct FolderCase {
  const char* what;
  std::vector<catalogue::Entry> entries;
  std::vector<std::string> names;  // in the order of entries
};

// Among clashing titles the lowest id keeps the plain name, wherever it is listed: ids 30, 12 and
// 7 of a.txt give "a (30).txt", "a (12).txt" and "a.txt". The number goes before the last
// extension, as in "v1.2.tar (10).gz", but at the end when there is none: a leading dot, a dot at
// the end and a suffix with a space do not count as one. Clashes ignore letter case, with ß equal
// to ss. Titles that cannot be a segment are numbered even without a clash, bad characters
// becoming underscores.
std::vector<FolderCase> folderCases() {
  return {
      {"three of one title, listed newest first",
       {upload(30, "a.txt"), upload(12, "a.txt"), upload(7, "a.txt")},
       {"a (30).txt", "a (12).txt", "a.txt"}},
      {"a title with and without an extension",
       {upload(1, "report"), upload(2, "report.txt"), upload(3, "report"), upload(4, "report.txt")},
       {"report", "report.txt", "report (3)", "report (4).txt"}},
      {"dots only, a leading dot, a dot at the end, an extension with a space",
       {upload(1, "..."), upload(2, "..."), upload(3, ".profile"), upload(4, ".profile"),
        upload(5, "x."), upload(6, "x."), upload(7, "a.b c"), upload(8, "a.b c"),
        upload(9, "v1.2.tar.gz"), upload(10, "v1.2.tar.gz")},
       {"...", "... (2)", ".profile", ".profile (4)", "x.", "x. (6)", "a.b c", "a.b c (8)",
        "v1.2.tar.gz", "v1.2.tar (10).gz"}},
      {"Chinese titles",
       {upload(5, "年度报告.pdf"), upload(6, "年度报告.pdf"), upload(7, "照片"), upload(8, "照片")},
       {"年度报告.pdf", "年度报告 (6).pdf", "照片", "照片 (8)"}},
      {"letter case only, ASCII and beyond",
       {upload(2, "Report.TXT"), upload(1, "report.txt"), upload(3, "STRASSE.doc"),
        upload(4, "straße.doc"), upload(5, "Ελλάδα"), upload(6, "ΕΛΛΆΔΑ")},
       {"Report (2).TXT", "report.txt", "STRASSE.doc", "straße (4).doc", "Ελλάδα", "ΕΛΛΆΔΑ (6)"}},
      {"a video-on-demand entry is a shortcut and meets an upload of that name",
       {videoOnDemand(3, "电影", "http://example.com/v.mp4"), upload(4, "电影.url"),
        upload(5, "电影")},
       {"电影.url", "电影 (4).url", "电影"}},
      {"a title that reads as another entry's numbered name gives way to it",
       {upload(7, "a.txt"), upload(9, "a.txt"), upload(10, "a (9).txt"),
        upload(11, "a (9) (10).txt"), upload(3, "a (12).txt"), upload(20, "b.txt"),
        upload(21, "b (20).txt")},
       {"a.txt", "a (9).txt", "a (9) (10).txt", "a (9) (10) (11).txt", "a (12).txt", "b.txt",
        "b (20).txt"}},
      {"titles that cannot be a segment",
       {upload(1, "a/b.txt"), upload(2, "."), upload(3, ".."), upload(4, ""),
        upload(5, "tab\there"), upload(6, "back\\slash"), upload(7, "bad\xff.txt"),
        upload(8, "_.txt"), upload(9, "del\x7f")},
       {"a_b (1).txt", ". (2)", ".. (3)", "_ (4)", "tab_here (5)", "back_slash (6)", "bad_ (7).txt",
        "_.txt", "del_ (9)"}},
  };
}

TEST(TreeNames, FolderNamesTellDuplicatesApartAndFindEveryEntryBack) {
  for (const FolderCase& c : folderCases()) {
    SCOPED_TRACE(c.what);
    FolderNames names(c.entries);
    // The name list must match the entries one to one, because the loop indexes both with i.
    ASSERT_EQ(c.names.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(names.nameOf(i), c.names[i]) << "entry " << c.entries[i].id;
      EXPECT_TRUE(parsesAsSegment(names.nameOf(i))) << names.nameOf(i);
      // Finding the same index again shows that no two entries share a name, even where one title
      // looks like another's numbered name.
      EXPECT_EQ(names.find(names.nameOf(i)), i) << names.nameOf(i);
      // Its numbered name finds it too, unless the folder shows that name for another entry.
      const catalogue::Entry& e = c.entries[i];
      // The numbered name is built from the title as the folder shows it, so a video-on-demand
      // entry gets its .url before the number goes in.
      const std::string numbered =
          numberedName(isVideoOnDemand(e) ? e.title + ".url" : e.title, e.id);
      const std::optional<std::size_t> owner = names.find(numbered);
      ASSERT_TRUE(owner) << numbered;
      // In the folder with b.txt (id 20) and a title "b (20).txt" (id 21), entry 20 keeps its
      // plain name, so its numbered name belongs to entry 21 and find returns that one.
      EXPECT_TRUE(*owner == i || names.nameOf(*owner) == numbered) << numbered;
    }
  }
}

TEST(TreeNames, FindIgnoresLetterCaseAndNamesNothingElse) {
  FolderNames names(
      std::vector{upload(1, "Report.txt"), upload(2, "report.txt"), upload(3, "Straße.pdf")});
  EXPECT_EQ(names.find("REPORT.TXT"), 0u);
  EXPECT_EQ(names.find("REPORT (2).txt"), 1u);
  // Case folding turns ß into ss, so a spelling of a different byte length still matches.
  EXPECT_EQ(names.find("strasse.PDF"), 2u);
  // The entry shown plain is found by its numbered name too; a number of another entry is not.
  EXPECT_EQ(names.find("Report (1).txt"), 0u);
  // Id 3 exists here but belongs to Straße.pdf: the title and the number have to fit the same
  // entry.
  EXPECT_EQ(names.find("report (3).txt"), std::nullopt);
  EXPECT_EQ(names.find("Report"), std::nullopt);
  EXPECT_EQ(names.find(""), std::nullopt);
  // A folder without entries is valid and finds nothing.
  EXPECT_EQ(FolderNames(std::span<const catalogue::Entry>()).find("a"), std::nullopt);
}

TEST(TreeNames, NumberedNamesFitASegment) {
  const std::string longTitle(300, 'x');
  // A name is held to 255 bytes: 245 of the stem, 6 for " (123)" and 4 for ".txt". The stem is
  // cut, never the number or the extension, since the number tells the entries apart.
  EXPECT_EQ(numberedName(longTitle + ".txt", 123), std::string(245, 'x') + " (123).txt");
  // Cut at a character's boundary: 3-byte characters, 249 bytes of room.
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "文";
  const std::string cut = numberedName(chinese, 1);
  // The number takes 4 of the 255 bytes and leaves 251; 83 characters fill 249 of them, and an
  // 84th would be split in the middle.
  EXPECT_EQ(cut, chinese.substr(0, 249) + " (1)");
  EXPECT_TRUE(parsesAsSegment(cut));
  // An extension longer than kept is part of the stem.
  const std::string longExtension = "a." + std::string(40, 'e');
  EXPECT_EQ(numberedName(longExtension, 5), longExtension + " (5)");
  // A long title alone in its folder is numbered, and found by that name.
  FolderNames names(std::vector{upload(9, longTitle)});
  EXPECT_EQ(names.nameOf(0), std::string(251, 'x') + " (9)");
  EXPECT_EQ(names.find(names.nameOf(0)), 0u);
}

TEST(TreeNames, VideoOnDemandIsAnInternetShortcut) {
  EXPECT_TRUE(isVideoOnDemand(videoOnDemand(1, "片", "rtsp://example.com/a")));
  // The video category alone does not make a shortcut: this entry has a stored file and no
  // address.
  catalogue::Entry uploadedVideo = upload(2, "片.mp4");
  uploadedVideo.category = std::string(catalogue::kVideo);
  EXPECT_FALSE(isVideoOnDemand(uploadedVideo));
  // Nor does an address alone, when the category is another one.
  catalogue::Entry otherWithAddress = videoOnDemand(3, "片", "http://example.com/");
  otherWithAddress.category = std::string(catalogue::kDocuments);
  EXPECT_FALSE(isVideoOnDemand(otherWithAddress));

  // The body is INI text and not XML, so the ampersand stays as it is. Lines end in CRLF.
  EXPECT_EQ(shortcutBody("http://example.com/v.mp4?a=1&b=2"),
            "[InternetShortcut]\r\nURL=http://example.com/v.mp4?a=1&b=2\r\n");
  // Line breaks are dropped from the address, so the rest of it stays on the URL line and cannot
  // become a setting of its own in the shortcut.
  EXPECT_EQ(shortcutBody("http://a/\r\nIconFile=\\\\evil\\x"),
            "[InternetShortcut]\r\nURL=http://a/IconFile=\\\\evil\\x\r\n");
  EXPECT_EQ(kShortcutContentType, "application/internet-shortcut");
}

TEST(TreeNames, ClientLitter) {
  // Case does not matter. A name that begins with "._" counts whatever follows, even nothing; the
  // others must match in full.
  for (std::string_view litter : {".DS_Store", ".ds_store", "._报告.pdf", "._", "Thumbs.db",
                                  "THUMBS.DB", "desktop.ini", "Desktop.ini"}) {
    EXPECT_TRUE(isClientLitter(litter)) << litter;
  }
  // Holding a litter name is not enough: "Thumbs.db.txt" and "my desktop.ini" are kept, as is
  // ".profile", whose leading dot alone means nothing.
  for (std::string_view kept : {"DS_Store", "_.txt", ".profile", "Thumbs.db.txt", "my desktop.ini",
                                "thumbs", "", "ehthumbs.db"}) {
    EXPECT_FALSE(isClientLitter(kept)) << kept;
  }
}

}  // namespace
}  // namespace dav
