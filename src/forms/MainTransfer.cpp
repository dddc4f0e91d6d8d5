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

void TfrmMain::upFileCompleted(const ui::UploadedFile& file) {
  auto& module = app::UniMainModule();
  if (module.sUserName.empty()) return;
  const std::string title = clientTitle(file.clientName);
  if (std::string problem = titleProblem(title); !problem.empty()) {
    ShowTopHint(problem, *this);
    return;
  }
  const std::string ext = lowerExtension(title);
  const std::string sType = categoryOf(ext);
  ui::SpeedButton* categoryButtons[] = {&btnFltPic, &btnFltVideo, &btnFltMusic, &btnFltDoc,
                                        &btnFltOther};
  const char* categories[] = {"pic", "video", "music", "doc", "other"};
  for (int i = 0; i < 5; ++i) {
    if (sType == categories[i]) categoryButtons[i]->click();
  }
  std::error_code ignored;
  std::filesystem::create_directory(filesFolder() / sType, ignored);
  const std::string sResName = storedName(Clock::now(), ext);
  const auto destName = store::storedFilePath(filesFolder(), sType, sResName);
  const std::string size = std::to_string(file.size);

  auto& qryTemp = module.qryTemp;
  qryTemp.open(store::sql::kSameUpload, {title, size, module.sUserName});
  if (!qryTemp.eof()) {
    std::int64_t fid = qryTemp.field("FID").asInt();
    std::string oldResName = qryTemp.field("FResName").asText();
    qryTemp.close();
    ui::confirm(
        *this,
        "该文件:<br>" + ui::escapeHtml(title) + "<br>已经存在，继续上传将替换已有文件，继续吗？",
        [this, file, title, sType, sResName, destName, size, fid, oldResName](
            ui::Component&, ui::ModalResult answer) {
          if (answer != ui::ModalResult::Yes) {
            ShowTopHint("上传已取消.", *this);
            return;
          }
          if (!destName || !store::placeCopy(file.path, *destName)) {
            ShowTopHint("上传失败.", *this);
            return;
          }
          qry.close();
          app::UniMainModule().CONN->execute(store::sql::kReplaceUpload,
                                             {size, entryTime(Clock::now()), sResName, sType, fid});
          if (auto old = store::storedFilePath(filesFolder(), sType, oldResName)) {
            std::error_code ignoredError;
            std::filesystem::remove(*old, ignoredError);
          }
          sCurType = sType;
          LoadFileList();
          ShowTopHint("文件: " + title + " 已成功上传，文件大小：" + size + "字节", *this);
          btnMyFile.click();
        });
    return;
  }
  qryTemp.close();
  if (!destName || !store::placeCopy(file.path, *destName)) {
    ShowTopHint("上传失败.", *this);
    return;
  }
  qry.append();
  qry.setField("FTitleName", title);
  qry.setField("FResName", sResName);
  qry.setField("FSize", size);
  qry.setField("FDate", entryTime(Clock::now()));
  qry.setField("FType", sType);
  qry.setField("FOwner", module.sUserName);
  qry.post();
  sCurType = sType;
  LoadFileList();
  ShowTopHint("文件: " + title + " 已成功上传\r\n文件大小：" + size + "字节", *this);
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
