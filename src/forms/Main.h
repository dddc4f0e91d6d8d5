// The file list page: one category of entries at a time, newest first, shared or the signed-in
// user's own; the sign-in state, the clock, the exit and the notice banner.
#pragma once

#include "DataSource.h"

#include "store/DataSet.h"
#include "ui/Button.h"
#include "ui/FileUpload.h"
#include "ui/Form.h"
#include "ui/Grid.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/MessageBox.h"
#include "ui/Panel.h"
#include "ui/ProgressBar.h"
#include "ui/ScreenMask.h"
#include "ui/Timer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

  std::string sCurType = "doc";
  Scope sScope = Scope::Shared;
  std::string sScopeUser;  // the owner of the own scope, as it was when chosen

  // Controls, bottom layer first.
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

  // The list and the link between it and the grid.
  store::DataSet qry;
  DataSource ds{qry, grid};

 private:
  void design();
  void designGrid();
  void connectHandlers();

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
    std::string sResName = {};
    std::optional<std::filesystem::path> destName = {};
    // The time of completion, which sResName tells unless that millisecond's name was taken.
    std::chrono::system_clock::time_point completedAt = {};
    std::string size = {};        // the byte count as decimal text
    std::int64_t fid = 0;         // the entry a replacement updates
    std::string oldResName = {};  // and its stored name
  };
  void designTransfer();
  void btnUploadClick();
  void upFileCompleted(const ui::UploadedFile& file);
  ui::SpeedButton& categoryButton(const std::string& category);
  bool placeUploadedCopy(PendingUpload& upload);
  void storeUpload(PendingUpload upload);
  void replaceUpload(PendingUpload upload, ui::ModalResult answer);
  void btnDownloadClick();
  void btnDelClick();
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
