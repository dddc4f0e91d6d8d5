// The file list page: one category of entries at a time, newest first, shared or the signed-in
// user's own; the sign-in state, the clock, the exit and the notice banner.
//
// Built by its session's accessor (ui::Session::form) inside an event of that session, on the
// thread that runs the event, like every form of the net disk: its handlers and its constructor
// reach the session module (app::UniMainModule(): the connection, the scratch query and the
// signed-in user) and the server module (app::UniServerModule(): the files folder and the clock).
// The dialogs change the page only through the calls below.
#pragma once

#include "CategoryButtons.h"
#include "DataSource.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Entries.h"
#include "catalogue/StoredCopies.h"

#include "store/DataSet.h"
#include "ui/Form.h"
#include "ui/controls/Button.h"
#include "ui/controls/FileUpload.h"
#include "ui/controls/Grid.h"
#include "ui/controls/Image.h"
#include "ui/controls/Label.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Panel.h"
#include "ui/controls/ProgressBar.h"
#include "ui/controls/ScreenMask.h"
#include "ui/controls/Timer.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace forms {

class TfrmMain : public ui::Form {
 public:
  explicit TfrmMain(ui::Session& session);

  enum class Scope { Shared, Own };

  // Shows a notice in the banner over `form`, sliding in and out by itself.
  void ShowTopHint(const std::string& message, ui::Form& form);
  // Reopens the list for the current category and scope.
  void LoadFileList();
  // Shows the signed-in or the signed-out presentation.
  void SetLoginState(bool signedIn);
  // The Chinese name of today's weekday.
  static std::string GetWeekDayName();
  // Opens the sign-in dialog, or signs the signed-in user out.
  void lbLoginClick();
  // Opens the registration dialog fitted to the page.
  void ShowRegForm();

  // The sign-in dialog's last step: shows `user` (already the session's user) signed in.
  void showSignedIn(const std::string& user);
  // Puts the notice banner back on the page, before a dialog that may host it goes.
  void takeBannerBack();
  // Appends a video-on-demand entry of the signed-in user to the open list as its current
  // entry, without reading the list again.
  void addVideoEntry(const std::string& title, const std::string& playUrl);
  // Reads the list again, the first entry current.
  void refreshList();
  // The list: its entries and the current entry, which the dialogs act on.
  const store::DataSet& list() const { return qry; }
  store::DataSet& list() { return qry; }

  // The grid's column of the owner, hidden in the own scope.
  static constexpr std::size_t kOwnerColumn = 3;

  std::string sCurType{catalogue::kDocuments};
  Scope sScope = Scope::Shared;

  // Controls, bottom layer first. Public for tests to read; other forms leave them alone.
  ui::Image UniImage1{*this, "UniImage1"};
  ui::Label lbTitle{*this, "lbTitle"};
  ui::Image imgCloud{*this, "imgCloud"};
  ui::Label lbLogin{*this, "lbLogin"};
  ui::Label lbUser{*this, "lbUser"};
  ui::BitButton btnMyFile{*this, "btnMyFile"};
  ui::BitButton btnPubFile{*this, "btnPubFile"};
  ui::Grid grid{*this, "grid"};
  ui::Image UniImage2{*this, "UniImage2"};
  ui::SpeedButton btnFltDoc{*this, "btnFltDoc"};
  ui::SpeedButton btnFltPic{*this, "btnFltPic"};
  ui::SpeedButton btnFltMusic{*this, "btnFltMusic"};
  ui::SpeedButton btnFltVideo{*this, "btnFltVideo"};
  ui::Label lbTime{*this, "lbTime"};
  ui::SpeedButton btnUpload{*this, "btnUpload"};
  ui::Label UniLabel1{*this, "UniLabel1"};
  ui::ProgressBar UniProgressBar1{*this, "UniProgressBar1"};
  ui::SpeedButton btnShare{*this, "btnShare"};
  ui::SpeedButton btnDel{*this, "btnDel"};
  ui::SpeedButton btnFltOther{*this, "btnFltOther"};
  ui::SpeedButton btnDownload{*this, "btnDownload"};
  ui::Panel plFocus{*this, "plFocus"};
  ui::Panel plTopHint{*this, "plTopHint"};
  ui::Label lbTopHint{plTopHint, "lbTopHint"};
  ui::SpeedButton btnView{*this, "btnView"};
  ui::Label lbExit{*this, "lbExit"};
  ui::SpeedButton btnPlayUrlSet{*this, "btnPlayUrlSet"};
  ui::Panel plMenu{*this, "plMenu"};
  ui::SpeedButton btnMMS_ADD{plMenu, "btnMMS_ADD"};
  ui::SpeedButton btnMMS_Mod{plMenu, "btnMMS_Mod"};
  ui::Timer tmSYS{*this, "tmSYS"};
  ui::Timer tmTopHint{*this, "tmTopHint"};
  ui::ScreenMask sm_login{*this, "sm_login"};
  ui::ScreenMask smReg{*this, "smReg"};
  ui::FileUpload upFile{*this, "upFile"};

 private:
  std::string sScopeUser;  // the owner of the own scope, as it was when chosen
  // The list and the link between it and the grid.
  store::DataSet qry;
  DataSource ds{qry, grid};

  void design();
  void designGrid();
  void connectHandlers();
  // The five category buttons, and the one of a category.
  std::array<ui::SpeedButton*, kCategoryButtons.size()> categoryButtons();
  ui::SpeedButton& categoryButton(std::string_view category);

  void UniFormCreate();
  void UniFormActivate();
  void btnFltDocClick(ui::Component& sender);
  void btnMyFileClick();
  void btnPubFileClick();
  void tmSYSTimer();
  void tmTopHintTimer();
  void lbExitClick();
  void lbUserClick();
  void dsDataChange();
  void gridDblClick();

  // Upload, download, delete and share (MainTransfer.cpp).
  // What a completed upload carries to its storing, or across the replace question.
  struct PendingUpload {
    ui::UploadedFile file;
    std::string title;  // the client's file name
    std::string sType = {};
    // The time of completion, which the stored name tells unless that millisecond's was taken.
    std::chrono::system_clock::time_point completedAt = {};
    std::string size = {};                               // the byte count as decimal text
    std::optional<catalogue::SameUpload> replaced = {};  // the entry a replacement updates
  };
  void designTransfer();
  void btnUploadClick();
  void upFileCompleted(const ui::UploadedFile& file);
  std::optional<catalogue::PlacedCopy> placeUploadedCopy(const PendingUpload& upload);
  void storeUpload(PendingUpload upload);
  void replaceUpload(PendingUpload upload, ui::ModalResult answer);
  void btnDownloadClick();
  void btnDelClick();
  void deleteCurrentEntry();
  // Reads the list anew after `entry` is put back in tbFile, the entry current once more when
  // the list shows it at `row` again.
  void showEntryBack(const catalogue::Entry& entry, std::size_t row);
  void btnShareClick();
  // A user is signed in, the list has a current entry, and the entry is that user's.
  bool currentEntryIsOwn();

  // Music preview and video-on-demand entries (MainMedia.cpp).
  void designMedia();
  void btnViewClick(ui::Component& sender);
  void openMusicPreview();
  void launchPlayAddress();
  void btnPlayUrlSetClick();
  void btnMMS_ADDClick();
  void btnMMS_MODClick();
  void UniImage1Click();
  void gridCellClick();
};

}  // namespace forms
