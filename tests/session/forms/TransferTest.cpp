// Upload, download link, delete and share, driven through the session.
#include "NetdiskFixture.h"
#include "SmallFileSystem.h"

#include "catalogue/StoredNames.h"
#include "forms/DownloadRes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using forms::TfrmMain;
using testing_support::mainPage;
using testing_support::NetdiskFixture;
using testing_support::signInAs;

// Drives the upload, download, delete and share buttons of the main page as the signed-in user
// ann, once for each store engine the suite is instantiated with. A test usually seeds rows with
// addEntry, acts through the driver, then compares three places that must agree: the page (banner,
// current entry, buttons), the rows of tbFile, and the files under files/<category>. Questions do
// not block: upload() or a click returns with the question open, and the test acts on it later
// with answer(). That gap is where several tests change the store or the current row.
class Transfer : public testing_support::StoreTest {
 protected:
  NetdiskFixture fx_{GetParam()};
  // Members are built in declaration order and destroyed in reverse. The page is opened from fx_,
  // and page_ refers to a form inside *d_, so the order fx_, d_, page_ must stay.
  std::unique_ptr<ui::TestDriver> d_ = fx_.openPage();
  TfrmMain& page_ = mainPage(*d_);

  void SetUp() override {
    StoreTest::SetUp();
    // A skip in the base SetUp merely returns from that function, so the skipped state has to be
    // asked for here before signing in.
    if (!IsSkipped()) signInAs(*d_, "ann");
  }

  std::filesystem::path source(const std::string& content) {
    auto path = fx_.root() / ("source-" + std::to_string(sources_++));
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  void upload(const std::string& name, const std::string& content) {
    d_->click("btnUpload");
    // The source path is numbered and unrelated to the name the upload carries, so a test can pass
    // names that no real file could have, such as one ending in a backslash.
    d_->upload("upFile", source(content), name);
  }
  std::vector<std::string> stored(const std::string& category) {
    std::vector<std::string> names;
    auto folder = fx_.root() / "files" / category;
    // directory_iterator throws on a missing folder; here a category nothing was stored in counts
    // as empty. The iteration order is unspecified, so callers rely on a name only when one file
    // is expected.
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& f : std::filesystem::directory_iterator(folder)) {
      names.push_back(f.path().filename().string());
    }
    return names;
  }
  std::string banner() { return std::string(page_.lbTopHint.caption()); }

 private:
  int sources_ = 0;
};

TEST_P(Transfer, FirstUploadStoresTheFileAndItsEntry) {
  upload("Photo.JPG", "12345");
  auto files = stored("pic");
  ASSERT_EQ(files.size(), 1U);
  // The stored name is seventeen digits plus the extension in lower case: Photo.JPG ends in .jpg,
  // while the title below keeps the spelling the user gave.
  EXPECT_TRUE(std::regex_match(files[0], std::regex("[0-9]{17}\\.jpg"))) << files[0];
  EXPECT_EQ(page_.list().recordCount(), 1U);
  EXPECT_EQ(page_.list().field("FTitleName").asText(), "Photo.JPG");
  EXPECT_EQ(page_.list().field("FResName").asText(), files[0]);
  EXPECT_EQ(page_.list().field("FSize").asText(), "5");
  EXPECT_EQ(page_.list().field("FType").asText(), "pic");
  EXPECT_EQ(page_.list().field("FOwner").asText(), "ann");
  EXPECT_FALSE(page_.list().field("FIsShare").asBool());
  // Nineteen characters is the length of a date such as "2000-01-01 00:00:00", the form the seeded
  // entries use.
  EXPECT_EQ(page_.list().field("FDate").asText().size(), 19U);
  EXPECT_EQ(banner(), "文件: Photo.JPG 已成功上传\r\n文件大小：5字节");
  EXPECT_EQ(page_.sCurType, "pic");
  EXPECT_EQ(page_.sScope, TfrmMain::Scope::Own);
  EXPECT_EQ(page_.plFocus.left(), page_.btnFltPic.left());
}

TEST_P(Transfer, ZeroByteFileAndNameWithoutExtension) {
  upload("README", "");
  auto files = stored("other");
  ASSERT_EQ(files.size(), 1U);
  EXPECT_TRUE(std::regex_match(files[0], std::regex("[0-9]{17}"))) << files[0];
  // An empty file has the size "0", not a blank one; a blank size belongs to entries without a
  // stored file, as the delete test for a live video shows.
  EXPECT_EQ(page_.list().field("FSize").asText(), "0");
  EXPECT_EQ(banner(), "文件: README 已成功上传\r\n文件大小：0字节");
}

TEST_P(Transfer, SameFileAgainAsksAndNoChangesNothing) {
  upload("a.txt", "abc");
  // Joining the stored name and the date gives one string for each row, so a change to either one
  // makes the later comparison fail.
  auto before = fx_.column("SELECT FResName || FDate FROM tbFile");
  upload("a.txt", "abc");
  ASSERT_EQ(d_->questions().size(), 1U);
  EXPECT_EQ(d_->questions()[0], "该文件:<br>a.txt<br>已经存在，继续上传将替换已有文件，继续吗？");
  d_->answer(ui::ModalResult::No);
  EXPECT_EQ(banner(), "上传已取消.");
  EXPECT_EQ(fx_.column("SELECT FResName || FDate FROM tbFile"), before);
  EXPECT_EQ(stored("doc").size(), 1U);
}

TEST_P(Transfer, SameFileAgainAnsweredYesReplacesTheStoredCopy) {
  // The old entry gets a fixed name and date far in the past. Two real uploads could fall within
  // the same second, and then an unchanged FDate would prove nothing.
  fx_.addEntry({.title = "a.txt",
                .resName = "20000101000000000.txt",
                .size = "3",
                .date = "2000-01-01 00:00:00",
                .shared = false,
                .owner = "ann"});
  std::filesystem::create_directories(fx_.root() / "files" / "doc");
  std::ofstream(fx_.root() / "files" / "doc" / "20000101000000000.txt") << "old";
  // "new" has three bytes, matching the seeded size "3". Title, size and owner all agree, which is
  // what raises the question answered next.
  upload("a.txt", "new");
  d_->answer(ui::ModalResult::Yes);
  auto files = stored("doc");
  ASSERT_EQ(files.size(), 1U) << "the old copy is gone";
  EXPECT_NE(files[0], "20000101000000000.txt");
  auto rows = fx_.column("SELECT FResName FROM tbFile");
  EXPECT_EQ(rows, std::vector<std::string>{files[0]});
  EXPECT_NE(fx_.column("SELECT FDate FROM tbFile")[0], "2000-01-01 00:00:00");
  EXPECT_EQ(banner(), "文件: a.txt 已成功上传，文件大小：3字节");
  EXPECT_EQ(page_.sScope, TfrmMain::Scope::Own);
}

TEST_P(Transfer, OtherSizeOrOtherOwnerAsksNothing) {
  fx_.addEntry({.title = "a.txt", .resName = "1.txt", .size = "3", .owner = "bob"});
  upload("a.txt", "abc");  // bob's entry has the same name and size
  EXPECT_TRUE(d_->questions().empty());
  // Four bytes against the three of ann's first a.txt: the same title with another size becomes a
  // second entry instead of a replacement.
  upload("a.txt", "abcd");  // ann's entry has another size
  EXPECT_TRUE(d_->questions().empty());
  EXPECT_EQ(fx_.column("SELECT FID FROM tbFile WHERE FOwner = 'ann'").size(), 2U);
}

TEST_P(Transfer, StoredNamesTakenForASecondAheadFailTheUploadAndAddNothing) {
  // Every stored name of the coming seconds is taken already.
  std::filesystem::create_directories(fx_.root() / "files" / "doc");
  // Stored names follow the clock in milliseconds, so the loop takes those from now to now + 2999
  // ms. The upload starts after the files are written, so this span must outlast both the loop and
  // the search for a free name.
  auto now = std::chrono::system_clock::now();
  for (int ms = 0; ms < 3000; ++ms) {
    auto name = catalogue::storedName(now + std::chrono::milliseconds(ms), ".txt");
    std::ofstream(fx_.root() / "files" / "doc" / name) << "taken";
  }
  upload("b.txt", "abc");
  EXPECT_EQ(banner(), "上传失败.");
  EXPECT_TRUE(fx_.column("SELECT FID FROM tbFile").empty());
}

TEST_P(Transfer, UploadsCompletedInOneMillisecondTakeTheNextFreeOnes) {
  const auto instant = std::chrono::system_clock::now();
  // With the clock frozen, all four uploads ask for the same millisecond. On a running clock they
  // would mostly get different ones and never collide.
  fx_.serverModule().setClock([instant] { return instant; });
  std::filesystem::create_directories(fx_.root() / "files" / "doc");
  std::ofstream(fx_.root() / "files" / "doc" / catalogue::storedName(instant, ".txt"))
      << "left over";
  for (const char* title : {"a.txt", "b.txt", "c.txt"}) upload(title, title);
  upload("d.pdf", "d");  // doc as well, but no name of its own extension is taken

  auto at = [&](int ms, const char* ext) {
    return catalogue::storedName(instant + std::chrono::milliseconds(ms), ext);
  };
  // The left-over file holds millisecond 0 for .txt, so a.txt moves to 1, b.txt to 2 and c.txt to
  // 3. d.pdf still gets 0, because the whole name including the extension has to be free.
  const std::vector<std::string> expected = {at(1, ".txt"), at(2, ".txt"), at(3, ".txt"),
                                             at(0, ".pdf")};
  EXPECT_EQ(fx_.column("SELECT FResName FROM tbFile ORDER BY FID"), expected);
  for (const auto& name : expected) {
    EXPECT_TRUE(std::filesystem::exists(fx_.root() / "files" / "doc" / name)) << name;
  }
}

// A store that refuses every write of tbFile, as one locked past its busy time-out does.
void refuseCatalogueWrites(NetdiskFixture& fx) {
  // PostgreSQL needs a trigger function, but one trigger can cover all three events. SQLite takes
  // one event per trigger, hence the loop below. Nothing removes the triggers again, so a test
  // must seed its rows before calling this.
  if (fx.onPostgres()) {
    fx.column(
        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'the store is locked'; END $$");
    fx.column(
        "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON tbFile "
        "FOR EACH ROW EXECUTE FUNCTION refuse()");
    return;
  }
  for (const char* when : {"INSERT", "UPDATE", "DELETE"}) {
    fx.column(std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
              " ON tbFile BEGIN SELECT RAISE(ABORT, 'the store is locked'); END");
  }
}

TEST_P(Transfer, EntryThatCannotBeWrittenTakesItsCopyBack) {
  refuseCatalogueWrites(fx_);
  upload("a.txt", "abc");
  // The refused insert surfaces as an error box carrying the store's own message, not as a banner.
  ASSERT_EQ(d_->errors().size(), 1U);
  EXPECT_NE(d_->errors()[0].find("the store is locked"), std::string::npos) << d_->errors()[0];
  EXPECT_TRUE(stored("doc").empty()) << "no copy stays without an entry";
  EXPECT_TRUE(fx_.column("SELECT FID FROM tbFile").empty());
}

TEST_P(Transfer, ReplacementThatCannotBeWrittenKeepsTheOldEntryAndFile) {
  fx_.addEntry({.title = "a.txt",
                .resName = "20000101000000000.txt",
                .size = "3",
                .shared = false,
                .owner = "ann"});
  std::filesystem::create_directories(fx_.root() / "files" / "doc");
  std::ofstream(fx_.root() / "files" / "doc" / "20000101000000000.txt") << "old";
  upload("a.txt", "new");
  // The triggers go in between the question and its answer. Earlier, the seeding would be refused;
  // now the first write to fail is the replacement itself.
  refuseCatalogueWrites(fx_);
  d_->answer(ui::ModalResult::Yes);
  EXPECT_EQ(d_->errors().size(), 1U);
  // A single name proves two things: the old file was not removed ahead of the write, and the new
  // copy was taken back.
  EXPECT_EQ(stored("doc"), std::vector<std::string>{"20000101000000000.txt"});
  EXPECT_EQ(fx_.column("SELECT FResName FROM tbFile"),
            std::vector<std::string>{"20000101000000000.txt"});
}

TEST_P(Transfer, ReplacementOfAnEntryDeletedMeanwhileStoresNothing) {
  upload("a.txt", "abc");
  upload("a.txt", "abc");
  fx_.column("DELETE FROM tbFile");  // another page of the same user deletes the entry
  // The first upload left its copy here. Emptying the folder makes the later check speak for the
  // answered replacement alone.
  std::filesystem::remove_all(fx_.root() / "files" / "doc");
  std::filesystem::create_directories(fx_.root() / "files" / "doc");
  d_->answer(ui::ModalResult::Yes);
  EXPECT_EQ(banner(), "上传失败.");
  EXPECT_TRUE(stored("doc").empty());
  EXPECT_TRUE(fx_.column("SELECT FID FROM tbFile").empty());
}

TEST_P(Transfer, FilesFolderOnAnotherFileSystemGetsACopy) {
  // A rename cannot cross file systems, so with a separate one mounted on files the upload has to
  // copy the bytes. It must be mounted before the upload; where mounting is impossible the test is
  // skipped.
  testing_support::SmallFileSystem files(fx_.root() / "files", std::uint64_t{1024} * 1024);
  if (!files.mounted()) GTEST_SKIP() << files.why();
  upload("a.txt", "on another disk");
  EXPECT_EQ(banner(), "文件: a.txt 已成功上传\r\n文件大小：15字节");
  auto names = stored("doc");
  ASSERT_EQ(names.size(), 1U);
  std::ifstream in(files.folder() / "doc" / names[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "on another disk");
}

TEST_P(Transfer, NamesThatCannotBeStoredAreRefused) {
  upload("a\x01.txt", "abc");
  EXPECT_EQ(banner(), "上传失败：文件名含有控制字符.");
  // What follows the last backslash counts as the file name, and here that is nothing.
  upload("C:\\folder\\", "abc");
  EXPECT_EQ(banner(), "上传失败：文件名为空.");
  EXPECT_TRUE(fx_.column("SELECT FID FROM tbFile").empty());
}

TEST_P(Transfer, SignedOutSessionsStoreNothing) {
  d_->click("frmMain.lbLogin");  // sign out
  // The completion event is sent raw and the button is clicked from code, so both handlers run
  // without a signed-in user and must refuse by themselves.
  d_->send({ui::Event{.type = "uploaded", .id = page_.upFile.id(), .text = "nothing"}});
  d_->act([&] { page_.btnUpload.click(); });
  for (const auto& op : d_->lastOps()) EXPECT_NE(op["op"], "upload");
  EXPECT_TRUE(fx_.column("SELECT FID FROM tbFile").empty());
}

TEST_P(Transfer, DownloadDialogLinksTheCurrentEntry) {
  fx_.addEntry({.title = "p.jpg", .resName = "20190718143005123.jpg", .type = "pic"});
  fx_.addEntry({.title = "q.jpg",
                .resName = "20200101000000000.jpg",
                .date = "2019-01-01 00:00:00",
                .type = "pic"});
  d_->click("btnPubFile");
  d_->click("btnFltPic");
  d_->click("btnDownload");
  auto& dialog = d_->get<forms::TfrmDownloadRes>("frmDownloadRes");
  EXPECT_TRUE(dialog.modal());
  EXPECT_NE(dialog.htmlFrameDown.html().find("href=\"files/pic/20190718143005123.jpg\""),
            std::string::npos);
  d_->closeDialog("frmDownloadRes");
  // Rows count from zero, so this makes q.jpg current. The dialog is fetched anew after reopening,
  // and the old name must be absent from its link.
  d_->clickCell("grid", 1, "FTitleName");
  d_->click("btnDownload");
  const auto& html = d_->get<forms::TfrmDownloadRes>("frmDownloadRes").htmlFrameDown.html();
  EXPECT_NE(html.find("20200101000000000.jpg"), std::string::npos);
  EXPECT_EQ(html.find("20190718143005123.jpg"), std::string::npos);
}

TEST_P(Transfer, DeleteAsksAndYesRemovesFileThenEntry) {
  // The question is shown as HTML, so the markup characters in this title must arrive escaped.
  upload("<b>&.txt", "abc");
  auto files = stored("doc");
  ASSERT_EQ(files.size(), 1U);
  d_->click("btnDel");
  ASSERT_EQ(d_->questions().size(), 1U);
  // rfind with position 0 tests for a prefix: the text goes on with the modification date, which
  // differs from run to run.
  EXPECT_EQ(
      d_->questions()[0].rfind(
          "确认要删除以下文件吗？<br>文件名:&lt;b&gt;&amp;.txt\r\n大小:3字节\r\n修改日期:", 0),
      0U);
  d_->answer(ui::ModalResult::No);
  EXPECT_EQ(stored("doc").size(), 1U);
  d_->click("btnDel");
  d_->answer(ui::ModalResult::Yes);
  EXPECT_TRUE(stored("doc").empty());
  EXPECT_EQ(page_.list().recordCount(), 0U);
  EXPECT_EQ(banner(), "操作成功！");
  EXPECT_FALSE(page_.btnDel.enabled());
}

TEST_P(Transfer, DeleteOfAnEntryWithoutAStoredFile) {
  fx_.addEntry({.title = "live", .playUrl = "mms://m/video/a", .type = "video", .shared = false});
  d_->click("btnFltVideo");
  d_->click("btnDel");
  // The entry has no size, so nothing stands between the label and the unit. Deleting it must
  // succeed although there is no file to remove.
  EXPECT_NE(d_->questions().at(0).find("大小:字节"), std::string::npos);
  d_->answer(ui::ModalResult::Yes);
  EXPECT_EQ(banner(), "操作成功！");
  EXPECT_TRUE(fx_.column("SELECT FID FROM tbFile").empty());
}

// Marks a file immutable (or not), which keeps even root from removing it.
bool setImmutable(const std::filesystem::path& file, bool on) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // FS_IOC_SETFLAGS replaces the whole flag word, so the current flags are read first and one bit
  // is changed. If the read failed, done is false and the write below is not attempted.
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_P(Transfer, DeleteWhenTheFileCannotBeRemoved) {
  upload("a.txt", "abc");
  auto file = fx_.root() / "files" / "doc" / stored("doc").at(0);
  auto folder = file.parent_path();
  const std::vector<std::string> entry = fx_.column("SELECT FID FROM tbFile");
  // Removing a file needs write permission on its folder, which root is not bound by. Root
  // therefore marks the file immutable, and other users lose write access to the folder.
  bool root = ::geteuid() == 0;
  if (root && !setImmutable(file, true)) GTEST_SKIP() << "no immutable files here";
  if (!root)
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  d_->click("btnDel");
  d_->answer(ui::ModalResult::Yes);
  // Both locks are undone before the checks, so that a failing check cannot leave behind files the
  // clean-up is unable to remove.
  if (root) setImmutable(file, false);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(banner(), "操作失败！");
  EXPECT_EQ(fx_.column("SELECT FID FROM tbFile"), entry) << "the entry stays, under its key";
  EXPECT_EQ(page_.list().field("FID").asText(), entry.at(0)) << "and stays current";
  EXPECT_TRUE(page_.btnDel.enabled());
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The entry goes before its file: a delete that stops between the two never leaves an entry
// whose file is gone.
TEST_P(Transfer, DeleteThatTheStoreRefusesKeepsTheFile) {
  upload("a.txt", "abc");
  refuseCatalogueWrites(fx_);
  d_->click("btnDel");
  d_->answer(ui::ModalResult::Yes);
  ASSERT_EQ(d_->errors().size(), 1U);
  EXPECT_NE(d_->errors()[0].find("the store is locked"), std::string::npos) << d_->errors()[0];
  EXPECT_EQ(fx_.column("SELECT FID FROM tbFile").size(), 1U);
  EXPECT_EQ(stored("doc").size(), 1U) << "the entry's file stays with it";
}

TEST_P(Transfer, ShareTwiceReturnsTheFlag) {
  upload("a.txt", "abc");
  d_->click("btnShare");
  EXPECT_EQ(banner(), "操作完毕！");
  // The caption names what the next click will do, so a shared entry offers to cancel the sharing.
  EXPECT_EQ(page_.btnShare.caption(), "取消<br>共享");
  EXPECT_EQ(fx_.column("SELECT FIsShare FROM tbFile"), std::vector<std::string>{"1"});
  d_->click("btnShare");
  EXPECT_EQ(page_.btnShare.caption(), "设为<br>共享");
  EXPECT_EQ(fx_.column("SELECT FIsShare FROM tbFile"), std::vector<std::string>{"0"});
}

TEST_P(Transfer, HandlersRefuseAnotherUsersEntry) {
  fx_.addEntry({.title = "bob.txt", .resName = "1.txt", .owner = "bob"});
  d_->click("btnPubFile");
  // Bob's entry is shared, so ann can see it in the public list. Clicking from code reaches the
  // handlers whatever state the buttons are in; delete must not even ask.
  d_->act([&] {
    page_.btnDel.click();
    page_.btnShare.click();
  });
  EXPECT_TRUE(d_->questions().empty());
  EXPECT_EQ(fx_.column("SELECT FIsShare FROM tbFile"), std::vector<std::string>{"1"});
}

TEST_P(Transfer, DeleteAnswerActsOnlyOnTheEntryItNamed) {
  upload("a.txt", "abc");
  upload("b.txt", "abcd");
  d_->click("btnDel");
  // Yes must now delete neither the entry the question named nor the one that has become current,
  // so both rows remain.
  d_->clickCell("grid", 1, "FTitleName");  // the row moves while the question is open
  d_->answer(ui::ModalResult::Yes);
  EXPECT_EQ(fx_.column("SELECT FID FROM tbFile").size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(BothStores, Transfer, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
