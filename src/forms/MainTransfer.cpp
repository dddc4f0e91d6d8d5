// The page's upload, download, delete and share: the design's steps over the catalogue.
#include "DownloadRes.h"
#include "Main.h"

#include "app/ActivityLog.h"
#include "app/MainModule.h"
#include "app/ServerModule.h"
#include "catalogue/StoredNames.h"
#include "ui/controls/MessageBox.h"
#include "ui/protocol/Html.h"
#include "ui/session/Session.h"

namespace forms {

namespace {

std::filesystem::path filesFolder() {
  return app::UniServerModule().filesFolder();
}

// The four facts are given by position: category, title, stored name, size. The log calls in
// storeUpload and replaceUpload write out the same order by hand, so a change to the order must
// reach all three.
app::EntryFacts factsOf(const catalogue::Entry& entry) {
  return {entry.category, entry.title, entry.storedName, entry.size};
}

// An upload's entry as it is written now, by the signed-in user.
catalogue::Upload entryOf(const std::string& title, const std::string& size,
                          const std::string& category) {
  // The date is read when the entry is written, not when the upload completed. If the replace
  // question waits five minutes for its answer, the entry's date is five minutes later than
  // completedAt, which the stored copy is placed with.
  return {.title = title,
          .size = size,
          .category = category,
          .owner = app::UniMainModule().sUserName,
          .date = catalogue::entryTime(app::UniServerModule().now())};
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
  // Labels and patterns alternate, separated by bars: two pairs here.
  upFile.setFilter("文本文件(*.txt)|*.txt|FLASH文件(*.swf)|*.swf");
  btnUpload.onClick = [this](ui::Component&) { btnUploadClick(); };
  upFile.onCompleted = [this](ui::FileUpload&, const ui::UploadedFile& f) { upFileCompleted(f); };
  btnDownload.onClick = [this](ui::Component&) { btnDownloadClick(); };
  btnDel.onClick = [this](ui::Component&) { btnDelClick(); };
  btnShare.onClick = [this](ui::Component&) { btnShareClick(); };
}

bool TfrmMain::currentEntryIsOwn() {
  const std::string& user = app::UniMainModule().sUserName;
  // The order matters: the entry is read only once a current row is known to exist, so an empty
  // list gives false without touching a field.
  return !user.empty() && qry.currentRow() &&
         catalogue::accessOf(catalogue::currentEntry(qry), user).changes;
}

void TfrmMain::btnUploadClick() {
  if (app::UniMainModule().sUserName.empty()) return;
  upFile.execute();
}

// Takes a finished upload up to its storing: checks the user and the title, picks the category,
// then either stores at once or asks first when the user already has the same file. Signing in is
// checked anew because the user may have signed out while the file was on its way.
void TfrmMain::upFileCompleted(const ui::UploadedFile& file) {
  auto& module = app::UniMainModule();
  if (module.sUserName.empty()) return;
  PendingUpload upload{.file = file, .title = catalogue::clientTitle(file.clientName)};
  // A refused title ends here, before the category is switched or a folder prepared, so there is
  // nothing to undo.
  if (std::string problem = catalogue::titleProblem(upload.title); !problem.empty()) {
    ShowTopHint(problem, *this);
    return;
  }
  // The extension is lowered first, so SONG.MP3 and song.mp3 land in the same category.
  upload.sType = catalogue::categoryOf(catalogue::lowerExtension(upload.title)).key;
  categoryButton(upload.sType).click();
  catalogue::prepareCategoryFolder(filesFolder(), upload.sType);
  // Taken once and carried along, so the time spent on the replace question does not shift it.
  upload.completedAt = app::UniServerModule().now();
  upload.size = std::to_string(file.size);
  // The match is sought by title, size and user together, the size as the same decimal text that
  // the entry will hold.
  upload.replaced =
      catalogue::findSameUpload(*module.CONN, upload.title, upload.size, module.sUserName);
  if (!upload.replaced) return storeUpload(upload);
  // The question is markup, so the title is escaped before it is joined in. The handler holds its
  // own copy of the upload, since the local one is gone once this method returns.
  ui::confirm(
      *this,
      "该文件:<br>" + ui::escapeHtml(upload.title) +
          "<br>已经存在，继续上传将替换已有文件，继续吗？",
      [this, upload](ui::Component&, ui::ModalResult answer) { replaceUpload(upload, answer); });
}

// Storing keeps the catalogue's order (catalogue/StoredCopies.h): the copy is placed and synced,
// then the entry is written, then a replaced entry's old file goes. The upload itself lies in the
// cache folder, emptied at the next start.
std::optional<catalogue::PlacedCopy> TfrmMain::placeUploadedCopy(const PendingUpload& upload) {
  auto copy =
      catalogue::PlacedCopy::place(filesFolder(), upload.file.path, upload.sType,
                                   catalogue::lowerExtension(upload.title), upload.completedAt);
  // The failure is reported here, so both callers simply return when they get no copy.
  if (!copy) ShowTopHint("上传失败.", *this);
  return copy;
}

void TfrmMain::storeUpload(PendingUpload upload) {
  auto copy = placeUploadedCopy(upload);
  if (!copy) return;
  // The name is kept before the copy is moved into the catalogue call, because the log still needs
  // it afterwards.
  const std::string storedName = copy->storedName();
  catalogue::addUpload(qry, std::move(*copy), entryOf(upload.title, upload.size, upload.sType));
  app::logEntryEvent("uploaded", app::UniMainModule().sUserName,
                     {upload.sType, upload.title, storedName, upload.size});
  sCurType = upload.sType;
  LoadFileList();
  ShowTopHint("文件: " + upload.title + " 已成功上传\r\n文件大小：" + upload.size + "字节", *this);
  btnMyFile.click();
}

// Reached from the replace question alone, so upload.replaced holds the entry that was found. An
// answer other than Yes leaves everything as it was, as no copy has been placed yet.
void TfrmMain::replaceUpload(PendingUpload upload, ui::ModalResult answer) {
  if (answer != ui::ModalResult::Yes) {
    ShowTopHint("上传已取消.", *this);
    return;
  }
  auto copy = placeUploadedCopy(upload);
  if (!copy) return;
  // The list is closed while the entry is rewritten over the connection, so both ways out below
  // must reopen it with LoadFileList. The return above comes before the closing and needs no
  // reopening.
  qry.close();
  const std::string storedName = copy->storedName();
  if (!catalogue::replaceUpload(*app::UniMainModule().CONN, std::move(*copy),
                                entryOf(upload.title, upload.size, upload.sType),
                                *upload.replaced)) {  // the entry was deleted meanwhile
    LoadFileList();
    ShowTopHint("上传失败.", *this);
    return;
  }
  app::logEntryEvent("replaced", app::UniMainModule().sUserName,
                     {upload.sType, upload.title, storedName, upload.size});
  sCurType = upload.sType;
  LoadFileList();
  ShowTopHint("文件: " + upload.title + " 已成功上传，文件大小：" + upload.size + "字节", *this);
  btnMyFile.click();
}

void TfrmMain::btnDownloadClick() {
  // Category and stored name are the same two fields that the music preview builds its address
  // from.
  session().form<TfrmDownloadRes>().showLinkTo(qry.field("FType").asText(),
                                               qry.field("FResName").asText());
}

// Ownership is checked before the question and again after it, since the current entry or the
// signed-in user may change while the question is open.
void TfrmMain::btnDelClick() {
  if (!currentEntryIsOwn()) return;
  auto text = [this](const char* field) { return ui::escapeHtml(qry.field(field).asText()); };
  // Remembered by value for the answer: if the question was about entry 7 and entry 9 is current
  // when Yes arrives, the keys differ and nothing is deleted.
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

// The entry goes first and its stored file after (catalogue::deleteEntry); a file that cannot
// be removed puts the entry back as it was, under its own key.
void TfrmMain::deleteCurrentEntry() {
  // Row and entry are read before the deletion, which takes them out of the list; both are needed
  // to show the entry again if its file stays. The row can be dereferenced because the caller has
  // just checked that there is a current entry.
  const std::size_t row = *qry.currentRow();
  const catalogue::Entry entry = catalogue::currentEntry(qry);
  // The row is deleted through a callback, so catalogue::deleteEntry decides when that happens
  // relative to the file's removal.
  const catalogue::FileRemoval removal =
      catalogue::deleteEntry(*app::UniMainModule().CONN, filesFolder(), entry,
                             catalogue::FileAtPath::OnlyAFile, [this] { qry.deleteCurrent(); });
  if (removal.fate == catalogue::StoredFileFate::Kept) {
    showEntryBack(entry, row);
    ShowTopHint("操作失败！", *this);
    return;
  }
  app::logEntryEvent("deleted", app::UniMainModule().sUserName, factsOf(entry));
  ShowTopHint("操作成功！", *this);
}

void TfrmMain::showEntryBack(const catalogue::Entry& entry, std::size_t row) {
  qry.requery();
  // The row is compared with the list's length before it is read, and its key with the entry's. If
  // the entry stood at row 4 and a newer one has since pushed it to row 5, the keys differ and the
  // current row stays where the requery left it.
  if (row < qry.listedCount() && qry.fieldAt(row, "FID") == store::Value(entry.id)) qry.moveTo(row);
}

void TfrmMain::btnShareClick() {
  if (!currentEntryIsOwn()) return;
  try {
    // The entry is read for the log after the change, so its facts come from the row as it now
    // stands. An exception from the change or from the logging leads to the failure notice.
    const bool shared = catalogue::turnShareOver(qry);
    app::logShared(app::UniMainModule().sUserName, factsOf(catalogue::currentEntry(qry)), shared);
    ShowTopHint("操作完毕！", *this);
  } catch (const std::exception&) {
    ShowTopHint("操作失败！", *this);
  }
}

}  // namespace forms
