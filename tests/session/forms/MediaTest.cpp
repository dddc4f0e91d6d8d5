// Music previews, launching video-on-demand entries, and adding and editing them through the
// +MMS menu, driven through the session.
#include "NetdiskFixture.h"

#include "app/MainModule.h"
#include "forms/PlayMusic.h"
#include "forms/PlayUrl.h"
#include "forms/PlayUrlEd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace {

using forms::TfrmMain;
using forms::TfrmPlayMusic;
using forms::TfrmPlayUrl;
using forms::TfrmPlayUrlEd;
using testing::HasSubstr;
using testing::Not;
using testing_support::mainPage;
using testing_support::NetdiskFixture;
using testing_support::signInAs;

// The page has one banner panel that moves between forms; its parent's name tells which form
// carries it now.
std::string bannerHost(ui::TestDriver& d) {
  return mainPage(d).plTopHint.parent()->name();
}

// Counts over all the session's forms, since looking a preview up by name would not reveal a
// second one. Each comparison adds 0 or 1.
int openPreviews(ui::TestDriver& d) {
  int count = 0;
  for (ui::Form* f : d.session().forms()) count += f->name() == "frmPlayMusic";
  return count;
}

// Reads the list's current row, so it also shows whether a click or a save moved that row.
std::string currentTitle(TfrmMain& page) {
  return page.list().field("FTitleName").asText();
}

TEST(MusicPreview, EachPreviewReplacesTheOneBeforeAndPlaysItsOwnEntry) {
  NetdiskFixture fx;
  // The newer date puts this entry on row 0 and the other on row 1; the clicks below rely on that.
  fx.addEntry(
      {.title = "新歌", .resName = "2.mp3", .date = "2020-02-02 00:00:00", .type = "music"});
  fx.addEntry(
      {.title = "旧歌", .resName = "1.mp3", .date = "2020-01-01 00:00:00", .type = "music"});
  auto d = fx.openPage();
  d->click("btnFltMusic");

  d->dblClick("grid", 0);
  auto& first = d->get<TfrmPlayMusic>("frmPlayMusic");
  EXPECT_TRUE(first.shown());
  EXPECT_FALSE(first.modal()) << "the page stays usable while it plays";
  EXPECT_EQ(first.caption(), "音乐试听");
  EXPECT_TRUE(first.uniPlayer.enabled());
  EXPECT_THAT(first.uniPlayer.html(), HasSubstr(R"(src="files/music/2.mp3")"));
  EXPECT_THAT(first.uniPlayer.html(), HasSubstr("<p>试听曲目：新歌</p>"));
  // The id is copied now because the next preview replaces this form, after which the reference
  // must not be used.
  std::uint32_t firstId = first.id();

  // Selecting the row and pressing View is the second way to a preview, and it must follow the
  // newly picked entry and not the one playing.
  d->clickCell("grid", 1, "FTitleName");
  d->click("btnView");
  auto& second = d->get<TfrmPlayMusic>("frmPlayMusic");
  EXPECT_NE(second.id(), firstId);
  EXPECT_EQ(openPreviews(*d), 1);
  EXPECT_THAT(second.uniPlayer.html(), HasSubstr(R"(src="files/music/1.mp3")"));
  EXPECT_THAT(second.uniPlayer.html(), HasSubstr("<p>试听曲目：旧歌</p>"));
  EXPECT_THAT(second.uniPlayer.html(), Not(HasSubstr("新歌")));
  std::uint32_t secondId = second.id();

  // The same entry again still gives a form with a new id, and the count stays at one.
  d->click("btnView");
  EXPECT_NE(d->get<TfrmPlayMusic>("frmPlayMusic").id(), secondId) << "a fresh player restarts";
  EXPECT_EQ(openPreviews(*d), 1);

  d->click("btnFltDoc");
  EXPECT_TRUE(d->exists("frmPlayMusic")) << "switching category leaves it playing";
  d->click("frmPlayMusic.UniBitBtn1");
  EXPECT_FALSE(d->exists("frmPlayMusic"));
  EXPECT_TRUE(d->errors().empty());
}

TEST(MusicPreview, SignedOutVisitorPreviewsSharedMusicAndTheCloseToolEndsIt) {
  NetdiskFixture fx;
  // The title and the file name are escaped differently: the title as HTML text, so "<" becomes
  // "&lt;", and the file name as part of a URL, so its space becomes "%20".
  fx.addEntry({.title = "a<b>&\"c\"", .resName = "x y.mp3", .type = "music"});
  auto d = fx.openPage();
  d->click("btnFltMusic");
  d->dblClick("grid", 0);
  const std::string& html = d->get<TfrmPlayMusic>("frmPlayMusic").uniPlayer.html();
  EXPECT_THAT(html, HasSubstr("<p>试听曲目：a&lt;b&gt;&amp;&quot;c&quot;</p>"));
  EXPECT_THAT(html, HasSubstr(R"(src="files/music/x%20y.mp3")"));
  d->closeDialog("frmPlayMusic");
  EXPECT_FALSE(d->exists("frmPlayMusic"));
}

TEST(VideoLaunch, OpensTheAddressInAModalDialogThatClosesOnActivation) {
  struct Case {
    std::string playUrl;
    // The address the dialog's frame is expected to get. An mms address passes unchanged, while a
    // javascript one is replaced by an empty string although the dialog still opens.
    std::string frameUrl;
  } cases[] = {
      {"mms://media/video/a.wmv", "mms://media/video/a.wmv"},
      {"javascript:alert(document.cookie)", ""},
  };
  for (const Case& c : cases) {
    NetdiskFixture fx;
    fx.addEntry({.title = "讲座", .playUrl = c.playUrl, .type = "video"});
    auto d = fx.openPage();
    d->click("btnFltVideo");
    // The second round shows that a dialog which has closed itself can be opened again from the
    // same page.
    for (int launch = 0; launch < 2; ++launch) {
      // The dialog is gone once act() returns, so it has to be examined inside the same action
      // that opens it. This is also why the button is clicked directly and not through the driver.
      d->act([&] {
        mainPage(*d).btnView.click();
        auto& dialog = d->get<TfrmPlayUrl>("frmPlayUrl");
        EXPECT_TRUE(dialog.modal());
        EXPECT_EQ(dialog.caption(), "MMS");
        EXPECT_EQ(dialog.urlMMS.url(), c.frameUrl);
        EXPECT_TRUE(dialog.urlMMS.enabled());
      });
      EXPECT_FALSE(d->exists("frmPlayUrl")) << c.playUrl << ", launch " << launch;
    }
    EXPECT_TRUE(d->errors().empty());
  }
}

TEST(MmsMenu, ShowsOnPlusMmsHidesOnGridOrBackgroundAndIsDeadWhenSignedOut) {
  NetdiskFixture fx;
  // Gives amy's own list a row, which the cell click below needs.
  fx.addEntry({.title = "a.txt", .shared = false, .owner = "amy"});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  signInAs(*d, "amy");
  d->click("btnPlayUrlSet");
  d->click("btnPlayUrlSet");
  EXPECT_TRUE(page.plMenu.visible()) << "a second press keeps it shown";
  d->clickCell("grid", 0, "FTitleName");
  EXPECT_FALSE(page.plMenu.visible());
  d->click("btnPlayUrlSet");
  d->click("UniImage1");
  EXPECT_FALSE(page.plMenu.visible());

  d->click("btnPlayUrlSet");
  d->click("lbLogin");  // signs out
  EXPECT_TRUE(page.plMenu.visible()) << "signing out leaves the menu as it was";
  // The menu is still on screen, but with nobody signed in neither of its entries may open the
  // editor.
  d->click("btnMMS_ADD");
  d->click("btnMMS_Mod");
  EXPECT_FALSE(d->exists("frmPlayUrlEd"));
}

// Every test here starts with amy signed in on an open page. The page is opened before a test adds
// its entries, so a test that adds some clicks a category afterwards to load them.
class MmsEntries : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip in the base SetUp() only returns from that function, so this one has to stop by
    // itself before it opens a page.
    if (IsSkipped()) return;
    d_ = fx_.openPage();
    signInAs(*d_, "amy");
  }
  TfrmMain& page() { return mainPage(*d_); }
  // The menu has to be shown before one of its entries is pressed. The returned reference is good
  // only while the dialog is open, so checks on it come before the button that closes it.
  TfrmPlayUrlEd& openEditor(const char* menuButton) {
    d_->click("btnPlayUrlSet");
    d_->click(menuButton);
    return d_->get<TfrmPlayUrlEd>("frmPlayUrlEd");
  }
  // Reads the value from the table itself, not from the page's list, so it proves what was saved.
  // at(0) throws when no row has this id.
  std::string stored(const std::string& column, std::int64_t fid) {
    return fx_.column("SELECT " + column + " FROM tbFile WHERE FID = " + std::to_string(fid)).at(0);
  }

  // Declared before d_, so the driver and its session are destroyed first, while the fixture they
  // run on still exists.
  NetdiskFixture fx_{GetParam()};
  std::unique_ptr<ui::TestDriver> d_;
};

TEST_P(MmsEntries, AddingWhileDocumentsShowJoinsTheOpenListWithThePrefilledAddress) {
  fx_.addEntry({.title = "a.txt", .shared = false, .owner = "amy"});
  d_->click("btnFltDoc");
  auto& editor = openEditor("btnMMS_ADD");
  EXPECT_TRUE(editor.modal());
  EXPECT_EQ(editor.caption(), "新增视频点播");
  EXPECT_EQ(editor.sMode, "ADD");
  EXPECT_EQ(editor.edVideoName.text(), "");
  std::string prefilled = "mms://" + fx_.serverModule().config().mmsHost + "/video/";
  EXPECT_EQ(editor.edPlayURL.text(), prefilled);
  EXPECT_FALSE(page().plMenu.visible());

  // Only the name is typed, so the prefilled address must be saved as it stands.
  d_->type("frmPlayUrlEd.edVideoName", "讲座");
  d_->click("frmPlayUrlEd.UniBitBtn1");
  EXPECT_FALSE(d_->exists("frmPlayUrlEd"));
  // The new video is placed in the document list already on screen and becomes its current row,
  // although its category is another one.
  ASSERT_EQ(page().list().recordCount(), 2U);
  EXPECT_EQ(page().list().currentRow(), 1U);
  EXPECT_EQ(currentTitle(page()), "讲座");
  std::int64_t fid = page().list().field("FID").asInt();
  EXPECT_EQ(stored("FPlayURL", fid), prefilled);
  EXPECT_EQ(stored("FType", fid), "video");
  EXPECT_EQ(stored("FOwner", fid), "amy");
  EXPECT_EQ(stored("FIsShare", fid), "0");
  EXPECT_TRUE(
      std::regex_match(stored("FDate", fid), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  // View goes by the category the page shows, not by the entry's own type, so neither dialog opens
  // here.
  d_->click("btnView");
  EXPECT_FALSE(d_->exists("frmPlayUrl")) << "the page shows documents, not videos";
  EXPECT_FALSE(d_->exists("frmPlayMusic"));
  d_->click("btnFltVideo");
  EXPECT_EQ(currentTitle(page()), "讲座");
  // Loading the documents again applies the category filter, which drops the video and leaves
  // a.txt alone.
  d_->click("btnFltDoc");
  EXPECT_EQ(page().list().recordCount(), 1U);
  EXPECT_TRUE(d_->errors().empty());
}

TEST_P(MmsEntries, EditingTheUsersUploadedVideoMakesItPlayable) {
  std::int64_t fid = fx_.addEntry({.title = "会议.mp4",
                                   .resName = "1.mp4",
                                   .size = "9",
                                   .type = "video",
                                   .shared = false,
                                   .owner = "amy"});
  d_->click("btnFltVideo");
  // The entry has a stored file but no play address, and a video needs the address to be viewed.
  EXPECT_FALSE(page().btnView.visible());
  auto& editor = openEditor("btnMMS_Mod");
  EXPECT_EQ(editor.caption(), "新增视频点播");
  // The caption is the same for adding and editing, so sMode is what tells the two apart.
  EXPECT_EQ(editor.sMode, "MOD");
  EXPECT_EQ(editor.edVideoName.text(), "会议.mp4");
  EXPECT_EQ(editor.edPlayURL.text(), "");

  d_->type("frmPlayUrlEd.edPlayURL", "mms://media/video/meeting.wmv");
  d_->click("frmPlayUrlEd.UniBitBtn1");
  EXPECT_FALSE(d_->exists("frmPlayUrlEd"));
  EXPECT_EQ(stored("FPlayURL", fid), "mms://media/video/meeting.wmv");
  // Saving the address must leave the title and the link to the uploaded file as they were.
  EXPECT_EQ(stored("FTitleName", fid), "会议.mp4");
  EXPECT_EQ(stored("FResName", fid), "1.mp4");
  EXPECT_EQ(page().list().field("FPlayURL").asText(), "mms://media/video/meeting.wmv")
      << "the list is read again";
  EXPECT_TRUE(page().btnView.visible());
}

TEST_P(MmsEntries, EditingAnotherUsersEntryChangesNothing) {
  // No owner is given, so the entry does not belong to amy; it is shared, which is how she can
  // reach it through the public list.
  std::int64_t fid =
      fx_.addEntry({.title = "ann的视频", .playUrl = "mms://m/v/a", .type = "video"});
  d_->click("btnPubFile");
  d_->click("btnFltVideo");
  ASSERT_EQ(currentTitle(page()), "ann的视频");
  // The editor opens for this entry too, so it is the save that has to leave the row alone. Both
  // fields are changed to show that neither gets through.
  openEditor("btnMMS_Mod");
  d_->type("frmPlayUrlEd.edVideoName", "改名");
  d_->type("frmPlayUrlEd.edPlayURL", "mms://elsewhere/");
  d_->click("frmPlayUrlEd.UniBitBtn1");
  EXPECT_EQ(stored("FTitleName", fid), "ann的视频");
  EXPECT_EQ(stored("FPlayURL", fid), "mms://m/v/a");
  EXPECT_EQ(currentTitle(page()), "ann的视频");
}

TEST_P(MmsEntries, AnEmptyNameSavesNothingAndHandsTheBannerBackToThePage) {
  openEditor("btnMMS_ADD");
  // The address is prefilled, so the missing name is the only reason to refuse. The dialog closes
  // all the same, and the notice is the user's sign that nothing was saved.
  d_->click("frmPlayUrlEd.UniBitBtn1");
  EXPECT_FALSE(d_->exists("frmPlayUrlEd"));
  EXPECT_EQ(fx_.column("SELECT COUNT(*) FROM tbFile").at(0), "0");
  EXPECT_EQ(page().lbTopHint.caption(), "视频名称不能为空");
  // Once the dialog is gone the banner must hang on the main form again, with its timer still
  // running.
  EXPECT_EQ(bannerHost(*d_), "frmMain");
  EXPECT_TRUE(page().tmTopHint.enabled()) << "the notice goes on sliding over the page";

  // A later notice from the page itself must reuse the returned banner and stay on the main form.
  d_->click("btnFltMusic");
  EXPECT_EQ(page().lbTopHint.caption(), "双击音乐名即可试听哦");
  EXPECT_EQ(bannerHost(*d_), "frmMain");

  openEditor("btnMMS_ADD");
  d_->type("frmPlayUrlEd.edVideoName", " ");
  d_->click("frmPlayUrlEd.UniBitBtn2");
  EXPECT_FALSE(d_->exists("frmPlayUrlEd"));
  EXPECT_EQ(fx_.column("SELECT COUNT(*) FROM tbFile").at(0), "0") << "取消 saves nothing";
}

// Only MmsEntries runs once per engine; the preview, launch and menu tests above are plain TESTs
// and use the fixture's default.
INSTANTIATE_TEST_SUITE_P(BothStores, MmsEntries, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
