/*
 * Edits the name and play address of a video-on-demand entry. addNew and editEntry set sMode
 * before they show the dialog, and the save button reads it to choose between appending to the
 * page's open list and updating the current entry over the connection. Closing runs a handler that
 * returns the notice banner to the page.
 */
#include "PlayUrlEd.h"

#include "Main.h"

#include "app/MainModule.h"
#include "app/ServerModule.h"
#include "catalogue/Entries.h"
#include "ui/session/Session.h"

namespace forms {

TfrmPlayUrlEd::TfrmPlayUrlEd(ui::Session& session)
    : ui::Form(session, "frmPlayUrlEd", Kind::Dialog) {
  design();
  UniBitBtn1.onClick = [this](ui::Component&) { UniBitBtn1Click(); };
  UniBitBtn2.onClick = [this](ui::Component&) { close(); };
  onClose = [this](ui::Component&) { UniFormClose(); };
}

void TfrmPlayUrlEd::design() {
  setCaption("新增视频点播");
  setClientSize(625, 204);
  setFont({.family = {}, .px = 16});
  UniLabel2.setBounds(36, 36, 80, 19);
  UniLabel2.setCaption("视频名称：");
  edVideoName.setBounds(122, 33, 465, 22);
  UniLabel1.setBounds(36, 76, 80, 19);
  UniLabel1.setCaption("点播地址：");
  edPlayURL.setBounds(122, 76, 465, 25);
  edPlayURL.setText("mms://" + app::UniServerModule().config().mmsHost + "/video/");
  UniBitBtn1.setBounds(372, 136, 82, 33);
  UniBitBtn1.setCaption("保存");
  UniBitBtn2.setBounds(480, 136, 82, 33);
  UniBitBtn2.setCaption("取消");
}

void TfrmPlayUrlEd::addNew() {
  sMode = "ADD";
  showModal();
}

void TfrmPlayUrlEd::editEntry(const std::string& title, const std::string& playUrl) {
  sMode = "MOD";
  edVideoName.setText(title);
  edPlayURL.setText(playUrl);
  showModal();
}

void TfrmPlayUrlEd::UniBitBtn1Click() {
  // With nobody signed in the click does nothing and the dialog stays open.
  if (app::UniMainModule().sUserName.empty()) return;
  if (edVideoName.text().empty()) {
    session().form<TfrmMain>().ShowTopHint("视频名称不能为空", *this);
  } else if (sMode == "ADD") {
    addEntry();
  } else if (sMode == "MOD") {
    updateCurrentEntry();
  }
  close();
}

void TfrmPlayUrlEd::addEntry() {
  session().form<TfrmMain>().addVideoEntry(edVideoName.text(), edPlayURL.text());
}

// Only the owner's row changes: another user's entry matches no row.
void TfrmPlayUrlEd::updateCurrentEntry() {
  auto& module = app::UniMainModule();
  auto& page = session().form<TfrmMain>();
  // The key is read from the page's list at the moment of saving. The update bypasses that open
  // list, so it has to be read again to show the change, which makes the first entry current.
  catalogue::editVideoEntry(*module.CONN, page.list().field("FID").asInt(), edVideoName.text(),
                            edPlayURL.text(), module.sUserName);
  page.refreshList();
}

void TfrmPlayUrlEd::UniFormClose() {
  session().form<TfrmMain>().takeBannerBack();
}

}  // namespace forms
