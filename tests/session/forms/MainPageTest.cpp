// The file list page driven through its session: first display, switches, banner, exit, and
// the controls that follow the current entry.
#include "NetdiskFixture.h"

#include "app/MainModule.h"
#include "forms/ClockText.h"
#include "ui/session/ApplicationPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using forms::TfrmMain;
using testing_support::Entry;
using testing_support::mainPage;
using testing_support::NetdiskFixture;
using testing_support::signInAs;

// Each test of this suite takes the store engine from GetParam() and builds its own NetdiskFixture
// with it, so no rows carry over between tests. Entries are normally added before openPage(),
// because opening the page already runs the first listing; rows added later show up only after the
// list is loaded again.
class MainPage : public testing_support::StoreTest {};

// Walks the whole list by row index, so an expected vector checks the content, the order and the
// absence of extra rows in one comparison.
std::vector<std::string> titles(TfrmMain& page) {
  std::vector<std::string> out;
  for (std::size_t row = 0; row < page.list().recordCount(); ++row) {
    out.push_back(page.list().fieldAt(row, "FTitleName").asText());
  }
  return out;
}

TEST_P(MainPage, FirstDisplayListsSharedDocumentsNewestFirst) {
  NetdiskFixture fx(GetParam());
  fx.addEntry({.title = "old.txt", .date = "2019-07-18 14:05:09"});
  // Added after old.txt but expected before it, so insertion order cannot pass for the descending
  // sort by date.
  fx.addEntry({.title = "new.txt", .date = "2020-03-01 08:00:00"});
  // This has the latest date of the three documents, so it would head the list if the shared
  // filter failed.
  fx.addEntry({.title = "private.txt", .date = "2021-01-01 00:00:00", .shared = false});
  // Shared like the first two entries, so it is the category alone that keeps it out.
  fx.addEntry({.title = "song.mp3", .type = "music"});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);

  EXPECT_EQ(titles(page), (std::vector<std::string>{"new.txt", "old.txt"}));
  EXPECT_EQ(page.plFocus.left(), page.btnFltDoc.left());
  EXPECT_EQ(page.lbLogin.caption(), "登录");
  EXPECT_EQ(page.lbUser.caption(), "注册新用户");
  // These are the controls a visitor who has not signed in must not see.
  for (ui::Component* hidden : std::initializer_list<ui::Component*>{
           &page.btnUpload, &page.btnDel, &page.btnShare, &page.btnPlayUrlSet, &page.btnMyFile}) {
    EXPECT_FALSE(hidden->visible()) << hidden->name();
  }
  // The button stands at 96 while signed out and moves to 166 after sign-in, which the category
  // and scope test checks.
  EXPECT_EQ(page.btnPubFile.top(), 96);
  EXPECT_TRUE(page.grid.columnVisible(3));
  // -63 is the banner's resting place out of view; the banner tests start from it and return to
  // it.
  EXPECT_EQ(page.plTopHint.top(), -63);
  EXPECT_EQ(page.lbTime.font().color, ui::clWhite);
  EXPECT_TRUE(d->errors().empty());
}

// A page load renders the page; the session is built from the same start time when the page first
// speaks, seconds or minutes later, and must hold what the page shows, the clock included.
TEST_P(MainPage, ASessionBuiltLaterHoldsWhatItsPageShowedWhenLoaded) {
  NetdiskFixture fx(GetParam());
  // A fixed start: 1563458709 seconds after the epoch is 2019-07-18 14:05:09 UTC. Page and session
  // both get this value, so their clocks can only agree if neither reads the current time.
  const std::chrono::sys_seconds loaded{std::chrono::seconds(1563458709)};
  ui::ApplicationPage pages(fx.serverModule());
  const std::string html = pages.page("sid", loaded, "127.0.0.1").html;
  const std::string bootStart = "id=\"nd-boot\">";
  // The boot data is the JSON between the marker's end and the next closing script tag; its "ops"
  // are what the loaded page shows.
  const auto from = html.find(bootStart) + bootStart.size();
  const ui::Json shown =
      ui::Json::parse(html.substr(from, html.find("</script>", from) - from))["ops"];
  // Makes sure the clock is among the ops at all; without this the equality below could hold
  // without covering the time.
  EXPECT_NE(shown.dump().find(forms::clockText(forms::localTime(loaded))), std::string::npos);
  ui::Session built(fx.serverModule(), loaded);
  EXPECT_EQ(built.start().ops, shown);
}

TEST_P(MainPage, CategoryAndScopeSwitchesKeepEachOther) {
  NetdiskFixture fx(GetParam());
  // The owner is "Bob" while the session signs in as "bob", so this row appears in the own scope
  // only if owners are matched without regard to case.
  fx.addEntry({.title = "mine.jpg", .type = "pic", .shared = false, .owner = "Bob"});
  fx.addEntry({.title = "shared.jpg", .type = "pic", .owner = "ann"});
  fx.addEntry({.title = "mine.txt", .shared = false, .owner = "bob"});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  signInAs(*d, "bob");
  // Signing in alone switches to the user's own files while the category stays on documents, so
  // neither picture shows yet.
  EXPECT_EQ(titles(page), std::vector<std::string>{"mine.txt"});
  EXPECT_FALSE(page.grid.columnVisible(3));
  EXPECT_EQ(page.btnPubFile.top(), 166);
  // The active scope's button is set in 16 points and the other in 10; the pair swaps when the
  // scope changes.
  EXPECT_DOUBLE_EQ(page.btnMyFile.font().points(), 16);
  EXPECT_DOUBLE_EQ(page.btnPubFile.font().points(), 10);
  // rfind with position 0 can match only at the start, so this is a "starts with" check and the
  // rest of the greeting is left open.
  EXPECT_EQ(page.lbTopHint.caption().rfind("您好，bob！", 0), 0U);

  d->click("btnFltPic");
  EXPECT_EQ(titles(page), std::vector<std::string>{"mine.jpg"})
      << "own scope kept; owner case-free";
  // Only the scope changes here: mine.jpg drops out because it is not shared, and mine.txt stays
  // out for both reasons.
  d->click("btnPubFile");
  EXPECT_EQ(titles(page), std::vector<std::string>{"shared.jpg"}) << "category kept";
  EXPECT_TRUE(page.grid.columnVisible(3));
  EXPECT_DOUBLE_EQ(page.btnMyFile.font().points(), 10);
  EXPECT_DOUBLE_EQ(page.btnPubFile.font().points(), 16);
}

TEST_P(MainPage, EachCategoryButtonListsItsCategory) {
  const struct {
    const char* button;
    const char* caption;
    int left;
    const char* category;
  } cases[] = {{"btnFltDoc", "文档", 124, "doc"},
               {"btnFltPic", "图片", 195, "pic"},
               {"btnFltMusic", "音乐", 264, "music"},
               {"btnFltVideo", "视频", 340, "video"},
               {"btnFltOther", "其它", 412, "other"}};
  NetdiskFixture fx(GetParam());
  // Each entry's title is its category's name, so the expected list for a button is simply that
  // one word.
  for (const auto& c : cases) fx.addEntry({.title = c.category, .type = c.category});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  for (const auto& c : cases) {
    auto& button = d->get<ui::SpeedButton>(c.button);
    EXPECT_EQ(button.caption(), c.caption) << c.button;
    d->click(c.button);
    EXPECT_EQ(page.sCurType, c.category) << c.button;
    EXPECT_EQ(titles(page), std::vector<std::string>{c.category}) << c.button;
    // The focus marker must land on the fixed position from the table, for example 264 for music,
    // not merely on wherever the button happens to be.
    EXPECT_EQ(page.plFocus.left(), c.left) << c.button;
  }
}

TEST_P(MainPage, MusicCategoryShowsItsHintAndAnyCategoryHidesTheMenu) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  // The menu is made visible directly because btnPlayUrlSet, which normally opens it, is hidden
  // while signed out.
  d->act([&] { page.plMenu.setVisible(true); });
  d->click("btnFltMusic");
  EXPECT_EQ(page.sCurType, "music");
  EXPECT_EQ(page.lbTopHint.caption(), "双击音乐名即可试听哦");
  EXPECT_TRUE(page.tmTopHint.enabled());
  EXPECT_FALSE(page.plMenu.visible());
  EXPECT_EQ(page.plFocus.left(), page.btnFltMusic.left());
}

TEST_P(MainPage, BannerSlidesInHoldsAndSlidesOut) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  d->act([&] { page.ShowTopHint("hello", page); });
  // Integer division applies to both halves: 640 - 168 gives 472.
  EXPECT_EQ(page.plTopHint.left(), 1280 / 2 - 337 / 2) << "centred on the window";
  EXPECT_EQ(page.plTopHint.top(), -63);
  std::vector<int> tops;
  // Each tick moves the banner down by 5, so twelve ticks take it from -63 to -3: the first leaves
  // it at -58 and the last at -3.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(page.tmTopHint.interval(), 100);
    ASSERT_TRUE(d->tick("tmTopHint"));
    tops.push_back(page.plTopHint.top());
  }
  EXPECT_EQ(tops.front(), -58);
  EXPECT_EQ(tops.back(), -3);
  // The thirteenth tick does not move the banner. It finds it in place, stretches the interval to
  // 3000 for the hold and sets the tag to 1, which marks the way out.
  ASSERT_TRUE(d->tick("tmTopHint"));  // arrives: the hold starts
  EXPECT_EQ(page.plTopHint.top(), -3);
  EXPECT_EQ(page.tmTopHint.interval(), 3000);
  EXPECT_EQ(page.tmTopHint.tag(), 1);
  // Twelve ticks cover the 60 pixels back to -63, so the tick that ends the hold must already move
  // the banner; the interval is back to 100 by the end.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(d->tick("tmTopHint"));
  EXPECT_EQ(page.plTopHint.top(), -63);
  EXPECT_EQ(page.tmTopHint.interval(), 100);
  // One more tick finds the banner hidden and switches the timer off; from then on the driver's
  // tick() returns false.
  ASSERT_TRUE(d->tick("tmTopHint"));
  EXPECT_FALSE(page.tmTopHint.enabled());
  EXPECT_FALSE(d->tick("tmTopHint"));
}

TEST_P(MainPage, SecondNoticeRestartsTheBannerFromHidden) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  d->act([&] { page.ShowTopHint("first", page); });
  // Twelve ticks slide in, the thirteenth starts the hold and the fourteenth begins the way out,
  // so the second notice arrives with the banner moving and the tag still 1.
  for (int i = 0; i < 14; ++i) d->tick("tmTopHint");
  ASSERT_EQ(page.tmTopHint.tag(), 1);
  d->act([&] { page.ShowTopHint("second", page); });
  EXPECT_EQ(page.lbTopHint.caption(), "second");
  // Position, tag and interval must all be reset together. A tag left at 1 would send the new
  // notice outwards instead of in.
  EXPECT_EQ(page.plTopHint.top(), -63);
  EXPECT_EQ(page.tmTopHint.tag(), 0);
  EXPECT_EQ(page.tmTopHint.interval(), 100);
}

TEST_P(MainPage, ClockTicksIntoTheTimeLabel) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  // Emptied first, so the weekday found below can only have been written by the tick.
  d->act([&] { page.lbTime.setCaption(""); });
  ASSERT_TRUE(d->tick("tmSYS"));
  EXPECT_NE(page.lbTime.caption().find(TfrmMain::GetWeekDayName()), std::string::npos);
  EXPECT_EQ(page.tmSYS.interval(), 1000);
}

TEST_P(MainPage, ExitGivesTheFarewellPage) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  d->click("lbExit");
  // Asserted, not merely expected, because the next lines dereference the page.
  ASSERT_TRUE(d->page());
  EXPECT_NE(d->page()->find("已安全退出，欢迎再次使用"), std::string::npos);
  EXPECT_NE(d->page()->find("点击这里访问PindleVaultra"), std::string::npos);
}

TEST(MainPageWithoutDatabase, ShowsTheStoresErrorOnFirstLoad) {
  // Passing false gives a fixture with no database file, so the first listing has nothing to open.
  // This is a plain TEST, outside the per-engine suite.
  NetdiskFixture fx(false);
  auto d = fx.openPage();
  ASSERT_EQ(d->errors().size(), 1U);
  EXPECT_NE(d->errors()[0].find("unable to open"), std::string::npos) << d->errors()[0];
  // The failed load still leaves a page whose grid can be described, with no rows.
  EXPECT_EQ(mainPage(*d).grid.describe(ui::kAllProps)["total"], 0);
  EXPECT_FALSE(std::filesystem::exists(fx.database())) << "the server never creates it";
}

TEST_P(MainPage, LongCategoryShowsItsFirstRowsAtOnceAndCountsTheRestWhenTheGridAsks) {
  NetdiskFixture fx(GetParam());
  for (int i = 0; i < 130; ++i) fx.addEntry({.title = std::to_string(i) + ".txt"});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  const std::size_t window = store::DataSet::kWindowRows;
  ui::Json grid = page.grid.describe(ui::kAllProps);
  // Until the rest is counted, the total is only the rows of the first window, and "more" tells
  // the grid that others follow.
  EXPECT_EQ(grid["total"], window);
  EXPECT_EQ(grid["more"], true);
  // At this height the grid has room for more rows than one window, yet reopening the list must
  // still send just the window and not read on to fill the grid.
  d->act([&] { page.grid.setHeight(3000); });
  d->click("btnFltDoc");
  grid = page.grid.describe(ui::kAllProps);
  EXPECT_EQ(grid["more"], true) << "a grid taller than the rows listed still opens at once";
  EXPECT_EQ(d->lastOps().back()["cells"].size(), window);

  // Plays the grid asking for rows past the window. It asks for 100, but only what is left comes
  // back: with a window of 50, that is 130 - 50 = 80 rows starting at 50. This is also when the
  // true total is learnt.
  d->send({ui::Event{.type = "rows",
                     .id = page.grid.id(),
                     .row = static_cast<std::int64_t>(window),
                     .count = 100}});
  grid = page.grid.describe(ui::kAllProps);
  EXPECT_EQ(grid["total"], 130);
  EXPECT_EQ(grid["more"], false);
  const ui::Json& rows = d->lastOps().back();
  ASSERT_EQ(rows["op"], "rows");
  EXPECT_EQ(rows["from"], window);
  EXPECT_EQ(rows["cells"].size(), 130 - window);
  EXPECT_TRUE(d->errors().empty());
}

// The rows an answer carries are read as the answer is made, after the handlers ran: a store
// that fails then (a server restarted, a busy or broken file) shows the error box as a failing
// handler does, and the session goes on.
TEST_P(MainPage, AStoreErrorWhileTheAnswerReadsTheRowsShowsTheErrorBoxAndTheSessionGoesOn) {
  NetdiskFixture fx(GetParam());
  // Sixty rows are more than one window, so the answer has rows left to fetch after the list has
  // been opened.
  for (int i = 0; i < 60; ++i) fx.addEntry({.title = std::to_string(i) + ".txt"});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  d->act([&] { page.grid.setHeight(1200); });  // it shows more rows than one window holds
  ASSERT_GT(page.grid.windowRows(), store::DataSet::kWindowRows);

  // All three steps run inside one act(), so a single answer follows them. The order matters: the
  // list must open and be counted while the column still exists, and the rename comes last so that
  // only the answer's own read fails.
  d->act([&] {
    page.btnFltDoc.click();     // the list opens anew: the answer sends the rows the grid shows
    page.list().recordCount();  // counted, as a delete has them: the answer reads past 50 rows
    fx.column("ALTER TABLE tbFile RENAME COLUMN FPlayURL TO FPlayURLAway");
  });
  ASSERT_EQ(d->errors().size(), 1U);
  std::string shown = d->errors()[0];
  // Lower-cased so the check does not depend on how an engine writes the column name. The unsigned
  // char parameter matters because std::tolower is undefined for negative values, which bytes of
  // non-ASCII text can be.
  std::transform(shown.begin(), shown.end(), shown.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_NE(shown.find("fplayurl"), std::string::npos) << "the store's own message: " << shown;

  // The column gets its name back first, so the next click tests the session and not the same
  // failure again.
  fx.column("ALTER TABLE tbFile RENAME COLUMN FPlayURLAway TO FPlayURL");
  d->click("btnFltDoc");
  // The driver's list of errors keeps the earlier one, so a count still at 1 means the click added
  // none.
  EXPECT_EQ(d->errors().size(), 1U) << "the session goes on";
  EXPECT_EQ(d->lastOps().back()["cells"].size(), store::DataSet::kWindowRows);
}

// The current-entry buttons for one fixture list, as signed-in user "ann".
struct ButtonCase {
  const char* what;
  std::vector<Entry> entries;  // shared, so they show in the shared list
  const char* category;
  // The expected state of the current entry's buttons; del stands for both btnDel and btnShare,
  // which are enabled under the same rule.
  bool del, download, view;
  const char* shareCaption;
};

// Deleting and sharing need an owner spelled exactly like the user: "Ann" is refused for "ann",
// although the own-files list ignores case. Download shows for entries with a stored file, so not
// for the on-demand video. View shows for music and for a video with a play address, but not for
// an uploaded video without one.
TEST_P(MainPage, CurrentEntryButtonRules) {
  const ButtonCase cases[] = {
      {"empty list", {}, "doc", false, false, false, "设为<br>共享"},
      {"own entry",
       {{.title = "a.txt", .resName = "1.txt", .size = "5"}},
       "doc",
       true,
       true,
       false,
       "取消<br>共享"},
      {"another user's entry",
       {{.title = "b.txt", .resName = "2.txt", .owner = "bob"}},
       "doc",
       false,
       true,
       false,
       "取消<br>共享"},
      {"owner differing in case",
       {{.title = "c.txt", .resName = "3.txt", .owner = "Ann"}},
       "doc",
       false,
       true,
       false,
       "取消<br>共享"},
      {"music",
       {{.title = "m.mp3", .resName = "4.mp3", .type = "music"}},
       "music",
       true,
       true,
       true,
       "取消<br>共享"},
      {"uploaded video",
       {{.title = "v.mp4", .resName = "5.mp4", .type = "video"}},
       "video",
       true,
       true,
       false,
       "取消<br>共享"},
      {"video on demand",
       {{.title = "live", .playUrl = "mms://media/video/a", .type = "video"}},
       "video",
       true,
       false,
       true,
       "取消<br>共享"},
      {"picture",
       {{.title = "p.jpg", .resName = "6.jpg", .type = "pic"}},
       "pic",
       true,
       true,
       false,
       "取消<br>共享"},
  };
  for (const auto& c : cases) {
    // A new fixture and session for each case keep the list down to that case's entry, which is
    // then the current one.
    NetdiskFixture fx(GetParam());
    for (const auto& e : c.entries) fx.addEntry(e);
    auto d = fx.openPage();
    TfrmMain& page = mainPage(*d);
    signInAs(*d, "ann");
    // Signing in switches to the user's own files; without going back to the shared list, the
    // entry owned by bob would not be listed.
    d->click("btnPubFile");
    // The category is set before LoadFileList() because the load selects rows by it.
    d->act([&] {
      page.sCurType = c.category;
      page.LoadFileList();
    });
    EXPECT_EQ(page.btnDel.enabled(), c.del) << c.what;
    EXPECT_EQ(page.btnShare.enabled(), c.del) << c.what;
    EXPECT_EQ(page.btnDownload.visible(), c.download) << c.what;
    EXPECT_EQ(page.btnView.visible(), c.view) << c.what;
    EXPECT_EQ(page.btnShare.caption(), c.shareCaption) << c.what;
  }
}

TEST_P(MainPage, ButtonsFollowTheRowPickedInTheGrid) {
  NetdiskFixture fx(GetParam());
  fx.addEntry(
      {.title = "song.mp3", .resName = "1.mp3", .date = "2020-02-01 00:00:00", .type = "music"});
  // The older date puts this entry on row 1, below the song. It has an address but no stored file,
  // so Download must vanish once it is current.
  fx.addEntry({.title = "live",
               .playUrl = "mms://m/video/x",
               .date = "2020-01-01 00:00:00",
               .type = "music"});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  d->click("btnFltMusic");
  EXPECT_TRUE(page.btnDownload.visible());
  // Clicking a cell moves the list's current row as well, and the buttons are worked out again
  // from that row.
  d->clickCell("grid", 1, "FTitleName");
  EXPECT_EQ(page.list().field("FTitleName").asText(), "live");
  EXPECT_FALSE(page.btnDownload.visible());
}

TEST_P(MainPage, SizeColumnShowsMegabytesAndVideoOnDemandBlank) {
  NetdiskFixture fx(GetParam());
  // 1572864 / 1048576 = 1.5, the size in megabytes.
  fx.addEntry({.title = "big", .resName = "1.bin", .size = "1572864"});
  // The 2019 date places this entry on row 1, and its empty size must stay blank, not turn into a
  // zero.
  fx.addEntry({.title = "vod", .playUrl = "mms://x", .size = "", .date = "2019-01-01 00:00:00"});
  auto d = fx.openPage();
  TfrmMain& page = mainPage(*d);
  const auto& sizeColumn = page.grid.columns().at(1);
  EXPECT_EQ(page.grid.cellText(0, sizeColumn), "1.5");
  EXPECT_EQ(page.grid.cellText(1, sizeColumn), "");
}

// Runs every TEST_P of the suite once for each engine in kStoreEngines, with EngineName() naming
// the runs.
INSTANTIATE_TEST_SUITE_P(BothStores, MainPage, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
