// The page's upload, download, delete and share.
#include "DownloadRes.h"
#include "Main.h"
#include "Upload.h"

#include "app/MainModule.h"
#include "app/ServerModule.h"
#include "store/FilesFolder.h"
#include "store/Statements.h"
#include "ui/Html.h"
#include "ui/MessageBox.h"
#include "ui/Session.h"

#include <chrono>
#include <system_error>

namespace forms {

namespace {

using Clock = std::chrono::system_clock;

std::filesystem::path filesFolder() {
  return app::UniServerModule().filesFolder();
}

}  // namespace

void TfrmMain::designTransfer() {
  upFile.setTitle("资源上传");
  upFile.setMessages({.browse = "浏览...",
                      .upload = "上传",
                      .cancel = "取消",
                      .uploading = "上传中...",
                      .pleaseWait = "请稍候...",
                      .processing = "正在上传...",
                      .uploadError = "上传错误",
                      .noFileError = "请选中至少一个文件"});
  upFile.setFilter("文本文件(*.txt)|*.txt|FLASH文件(*.swf)|*.swf");
  btnUpload.onClick = [this](ui::Component&) { btnUploadClick(); };
  upFile.onCompleted = [this](ui::FileUpload&, const ui::UploadedFile& f) { upFileCompleted(f); };
  btnDownload.onClick = [this](ui::Component&) { btnDownloadClick(); };
  btnDel.onClick = [this](ui::Component&) { btnDelClick(); };
  btnShare.onClick = [this](ui::Component&) { btnShareClick(); };
}

bool TfrmMain::currentEntryIsOwn() {
  const std::string& user = app::UniMainModule().sUserName;
  return !user.empty() && qry.currentRow() && qry.field("FOwner").asText() == user;
}

void TfrmMain::btnUploadClick() {
  if (app::UniMainModule().sUserName.empty()) return;
  upFile.execute();
}

ui::SpeedButton& TfrmMain::categoryButton(const std::string& category) {
  if (category == "pic") return btnFltPic;
  if (category == "video") return btnFltVideo;
  if (category == "music") return btnFltMusic;
  if (category == "doc") return btnFltDoc;
  return btnFltOther;
}

void TfrmMain::upFileCompleted(const ui::UploadedFile& file) {
  auto& module = app::UniMainModule();
  if (module.sUserName.empty()) return;
  PendingUpload upload{.file = file, .title = clientTitle(file.clientName)};
  if (std::string problem = titleProblem(upload.title); !problem.empty()) {
    ShowTopHint(problem, *this);
    return;
  }
  const std::string ext = lowerExtension(upload.title);
  upload.sType = categoryOf(ext);
  categoryButton(upload.sType).click();
  std::error_code ignored;
  std::filesystem::create_directory(filesFolder() / upload.sType, ignored);
  upload.sResName = storedName(Clock::now(), ext);
  upload.destName = store::storedFilePath(filesFolder(), upload.sType, upload.sResName);
  upload.size = std::to_string(file.size);

  auto& qryTemp = module.qryTemp;
  qryTemp.open(store::sql::kSameUpload, {upload.title, upload.size, module.sUserName});
  const bool exists = !qryTemp.eof();
  if (exists) {
    upload.fid = qryTemp.field("FID").asInt();
    upload.oldResName = qryTemp.field("FResName").asText();
  }
  qryTemp.close();
  if (!exists) return storeUpload(upload);
  ui::confirm(
      *this,
      "该文件:<br>" + ui::escapeHtml(upload.title) +
          "<br>已经存在，继续上传将替换已有文件，继续吗？",
      [this, upload](ui::Component&, ui::ModalResult answer) { replaceUpload(upload, answer); });
}

bool TfrmMain::placeUploadedCopy(const PendingUpload& upload) {
  if (upload.destName && store::placeCopy(upload.file.path, *upload.destName)) return true;
  ShowTopHint("上传失败.", *this);
  return false;
}

void TfrmMain::storeUpload(const PendingUpload& upload) {
  if (!placeUploadedCopy(upload)) return;
  qry.append();
  qry.setField("FTitleName", upload.title);
  qry.setField("FResName", upload.sResName);
  qry.setField("FSize", upload.size);
  qry.setField("FDate", entryTime(Clock::now()));
  qry.setField("FType", upload.sType);
  qry.setField("FOwner", app::UniMainModule().sUserName);
  qry.post();
  sCurType = upload.sType;
  LoadFileList();
  ShowTopHint("文件: " + upload.title + " 已成功上传\r\n文件大小：" + upload.size + "字节", *this);
  btnMyFile.click();
}

void TfrmMain::replaceUpload(const PendingUpload& upload, ui::ModalResult answer) {
  if (answer != ui::ModalResult::Yes) {
    ShowTopHint("上传已取消.", *this);
    return;
  }
  if (!placeUploadedCopy(upload)) return;
  qry.close();
  app::UniMainModule().CONN->execute(
      store::sql::kReplaceUpload,
      {upload.size, entryTime(Clock::now()), upload.sResName, upload.sType, upload.fid});
  if (auto old = store::storedFilePath(filesFolder(), upload.sType, upload.oldResName)) {
    std::error_code ignored;
    std::filesystem::remove(*old, ignored);
  }
  sCurType = upload.sType;
  LoadFileList();
  ShowTopHint("文件: " + upload.title + " 已成功上传，文件大小：" + upload.size + "字节", *this);
  btnMyFile.click();
}

void TfrmMain::btnDownloadClick() {
  auto& dialog = session().form<TfrmDownloadRes>();
  dialog.htmlFrameDown.setHtml(
      downloadLinkHtml(qry.field("FType").asText(), qry.field("FResName").asText()));
  dialog.showModal();
}

void TfrmMain::btnDelClick() {
  if (!currentEntryIsOwn()) return;
  auto text = [this](const char* field) { return ui::escapeHtml(qry.field(field).asText()); };
  std::int64_t fid = qry.field("FID").asInt();
  ui::confirm(*this,
              "确认要删除以下文件吗？<br>文件名:" + text("FTitleName") +
                  "\r\n大小:" + text("FSize") + "字节\r\n修改日期:" + text("FDate"),
              [this, fid](ui::Component&, ui::ModalResult answer) {
                if (answer != ui::ModalResult::Yes) return;
                // The question names one entry: nothing else is deleted in its name.
                if (!currentEntryIsOwn() || qry.field("FID").asInt() != fid) return;
                auto path = store::storedFilePath(filesFolder(), qry.field("FType").asText(),
                                                  qry.field("FResName").asText());
                std::error_code error;
                if (path && std::filesystem::is_regular_file(*path, error)) {
                  if (!std::filesystem::remove(*path, error) || error) {
                    ShowTopHint("操作失败！", *this);
                    return;
                  }
                }
                qry.deleteCurrent();
                ShowTopHint("操作成功！", *this);
              });
}

void TfrmMain::btnShareClick() {
  if (!currentEntryIsOwn()) return;
  try {
    qry.edit();
    qry.setField("FIsShare", !qry.field("FIsShare").asBool());
    qry.post();
    ShowTopHint("操作完毕！", *this);
  } catch (const std::exception&) {
    qry.cancel();
    ShowTopHint("操作失败！", *this);
  }
}

}  // namespace forms
