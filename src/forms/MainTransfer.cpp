// The page's upload, download, delete and share.
#include "DownloadRes.h"
#include "Main.h"
#include "StoredNames.h"

#include "app/ActivityLog.h"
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

// How many milliseconds past an upload's completion its stored name may move to when the
// names before are taken (by uploads completed in the same milliseconds, or files left over).
constexpr int kStoredNameTries = 1000;

std::filesystem::path filesFolder() {
  return app::UniServerModule().filesFolder();
}

void removeStoredCopy(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The entry at the list's current row, as the log names it.
app::EntryFacts currentFacts(const store::DataSet& list) {
  return {list.field("FType").asText(), list.field("FTitleName").asText(),
          list.field("FResName").asText(), list.field("FSize").asText()};
}

// The entry at the list's current row, all of it, as kImportEntry takes it.
store::Params entryValues(const store::DataSet& list) {
  store::Params values;
  for (const char* field : {"FID", "FTitleName", "FResName", "FPlayURL", "FSize", "FDate", "FType",
                            "FIsShare", "FOwner"}) {
    values.push_back(list.field(field));
  }
  return values;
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
  PendingUpload upload{.file = file, .title = clientTitle(file.clientName)};
  if (std::string problem = titleProblem(upload.title); !problem.empty()) {
    ShowTopHint(problem, *this);
    return;
  }
  const std::string ext = lowerExtension(upload.title);
  const Category& category = categoryOf(ext);
  upload.sType = category.key;
  categoryButton(category).click();
  std::error_code ignored;
  // A new category folder's name is synced into files/ before a file is stored in it.
  if (std::filesystem::create_directory(filesFolder() / upload.sType, ignored)) {
    ignored = store::syncFolder(filesFolder());
  }
  upload.completedAt = app::UniServerModule().now();
  upload.sResName = storedName(upload.completedAt, ext);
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

// Storing runs in an order that leaves, should the process die between any two steps, the
// catalogue as it was or as it is meant to be, at worst with a stored file that no entry names
// (the kind `netdisk check` lists; the upload itself lies in the cache folder, emptied at the
// next start):
//   1. the copy is placed under a stored name that no file has (created exclusively), and synced
//      to the disk with its name, so that a power cut cannot take back what the entry names;
//   2. the entry is added, or the existing entry is pointed at the new copy, in one statement;
//   3. only then is a replaced entry's old stored file removed.
// When step 2 fails, the copy of step 1 is removed again before the error is reported, so no
// entry ever names a missing file and no failed upload leaves a file behind.

// Step 1: the stored name takes the next free millisecond when its own is taken.
bool TfrmMain::placeUploadedCopy(PendingUpload& upload) {
  const std::string ext = lowerExtension(upload.title);
  for (int later = 0; later < kStoredNameTries && upload.destName; ++later) {
    if (later > 0) {
      upload.sResName = storedName(upload.completedAt + std::chrono::milliseconds(later), ext);
      upload.destName = store::storedFilePath(filesFolder(), upload.sType, upload.sResName);
    }
    const std::error_code error = store::placeCopy(upload.file.path, *upload.destName);
    if (!error) return true;
    if (error != std::errc::file_exists) break;
  }
  ShowTopHint("上传失败.", *this);
  return false;
}

void TfrmMain::storeUpload(PendingUpload upload) {
  if (!placeUploadedCopy(upload)) return;
  try {
    qry.append();
    qry.setField("FTitleName", upload.title);
    qry.setField("FResName", upload.sResName);
    qry.setField("FSize", upload.size);
    qry.setField("FDate", entryTime(app::UniServerModule().now()));
    qry.setField("FType", upload.sType);
    qry.setField("FOwner", app::UniMainModule().sUserName);
    qry.post();
  } catch (...) {
    qry.cancel();
    removeStoredCopy(*upload.destName);
    throw;
  }
  app::logEntryEvent("uploaded", app::UniMainModule().sUserName,
                     {upload.sType, upload.title, upload.sResName, upload.size});
  sCurType = upload.sType;
  LoadFileList();
  ShowTopHint("文件: " + upload.title + " 已成功上传\r\n文件大小：" + upload.size + "字节", *this);
  btnMyFile.click();
}

void TfrmMain::replaceUpload(PendingUpload upload, ui::ModalResult answer) {
  if (answer != ui::ModalResult::Yes) {
    ShowTopHint("上传已取消.", *this);
    return;
  }
  if (!placeUploadedCopy(upload)) return;
  qry.close();
  std::int64_t changed = 0;
  try {
    changed = app::UniMainModule().CONN->execute(
        store::sql::kReplaceUpload, {upload.size, entryTime(app::UniServerModule().now()),
                                     upload.sResName, upload.sType, upload.fid});
  } catch (...) {
    removeStoredCopy(*upload.destName);
    throw;
  }
  if (changed == 0) {  // the entry was deleted meanwhile: nothing names the new copy
    removeStoredCopy(*upload.destName);
    LoadFileList();
    ShowTopHint("上传失败.", *this);
    return;
  }
  app::logEntryEvent("replaced", app::UniMainModule().sUserName,
                     {upload.sType, upload.title, upload.sResName, upload.size});
  auto old = store::storedFilePath(filesFolder(), upload.sType, upload.oldResName);
  if (old && old != upload.destName) removeStoredCopy(*old);
  sCurType = upload.sType;
  LoadFileList();
  ShowTopHint("文件: " + upload.title + " 已成功上传，文件大小：" + upload.size + "字节", *this);
  btnMyFile.click();
}

void TfrmMain::btnDownloadClick() {
  session().form<TfrmDownloadRes>().showLinkTo(qry.field("FType").asText(),
                                               qry.field("FResName").asText());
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
                deleteCurrentEntry();
              });
}

// The entry goes first and its stored file after, so that a process that dies between the two
// leaves at worst a stored file that no entry names (which `netdisk check` lists and nothing
// serves), never an entry without its file. A file that cannot be removed puts the entry back
// as it was, under its own key.
void TfrmMain::deleteCurrentEntry() {
  auto path = store::storedFilePath(filesFolder(), qry.field("FType").asText(),
                                    qry.field("FResName").asText());
  const std::size_t row = *qry.currentRow();
  const store::Params entry = entryValues(qry);
  const app::EntryFacts gone = currentFacts(qry);
  qry.deleteCurrent();
  std::error_code error;
  if (path && std::filesystem::is_regular_file(*path, error)) {
    std::filesystem::remove(*path, error);
    if (error) {
      putEntryBack(entry, row);
      ShowTopHint("操作失败！", *this);
      return;
    }
  }
  app::logEntryEvent("deleted", app::UniMainModule().sUserName, gone);
  ShowTopHint("操作成功！", *this);
}

void TfrmMain::putEntryBack(const store::Params& entry, std::size_t row) {
  app::UniMainModule().CONN->execute(store::sql::kImportEntry, entry);
  qry.requery();
  if (row < qry.listedCount() && qry.fieldAt(row, "FID") == entry.front()) qry.moveTo(row);
}

void TfrmMain::btnShareClick() {
  if (!currentEntryIsOwn()) return;
  try {
    qry.edit();
    const bool shared = !qry.field("FIsShare").asBool();
    qry.setField("FIsShare", shared);
    qry.post();
    app::logShared(app::UniMainModule().sUserName, currentFacts(qry), shared);
    ShowTopHint("操作完毕！", *this);
  } catch (const std::exception&) {
    qry.cancel();
    ShowTopHint("操作失败！", *this);
  }
}

}  // namespace forms
