/*
 * Handles the file list page's preview button, its small video menu and the clicks that put that
 * menu away. designMedia connects the controls, and the handlers read the list's current entry
 * from qry and pass its fields to the music, launch or editor dialog. The editor comes back
 * through addVideoEntry or refreshList to bring the list up to date.
 */
#include "Main.h"

#include "PlayMusic.h"
#include "PlayUrl.h"
#include "PlayUrlEd.h"

#include "app/MainModule.h"
#include "catalogue/StoredNames.h"
#include "ui/session/Session.h"

#include <chrono>

namespace forms {

namespace {

bool signedIn() {
  return !app::UniMainModule().sUserName.empty();
}

}  // namespace

void TfrmMain::designMedia() {
  btnView.onClick = [this](ui::Component& sender) { btnViewClick(sender); };
  btnPlayUrlSet.onClick = [this](ui::Component&) { btnPlayUrlSetClick(); };
  btnMMS_ADD.onClick = [this](ui::Component&) { btnMMS_ADDClick(); };
  btnMMS_Mod.onClick = [this](ui::Component&) { btnMMS_MODClick(); };
  UniImage1.onClick = [this](ui::Component&) { UniImage1Click(); };
  grid.onCellClick = [this](ui::Grid&, std::size_t, const std::string&) { gridCellClick(); };
}

// The current category decides what viewing means; in a category other than music or video the
// click does nothing.
void TfrmMain::btnViewClick(ui::Component&) {
  if (sCurType == catalogue::kMusic) {
    openMusicPreview();
  } else if (sCurType == catalogue::kVideo) {
    launchPlayAddress();
  }
}

// One preview per session: the one playing stops before the next is built from the design.
void TfrmMain::openMusicPreview() {
  // existingForm gives null when no preview has been built, so the first preview has nothing to
  // stop.
  if (auto* playing = session().existingForm<TfrmPlayMusic>()) playing->stop();
  session().form<TfrmPlayMusic>().play(qry.field("FType").asText(), qry.field("FResName").asText(),
                                       qry.field("FTitleName").asText());
}

void TfrmMain::launchPlayAddress() {
  session().form<TfrmPlayUrl>().launch(qry.field("FPlayURL").asText());
}

void TfrmMain::btnPlayUrlSetClick() {
  if (!signedIn()) return;
  plMenu.setVisible(true);
  btnMMS_ADD.setFocus();
}

void TfrmMain::btnMMS_ADDClick() {
  // Signing in is checked again here, not just when the menu opens, because the menu stays visible
  // until something hides it.
  if (!signedIn()) return;
  session().form<TfrmPlayUrlEd>().addNew();
  plMenu.setVisible(false);
}

void TfrmMain::btnMMS_MODClick() {
  if (!signedIn()) return;
  session().form<TfrmPlayUrlEd>().editEntry(qry.field("FTitleName").asText(),
                                            qry.field("FPlayURL").asText());
  plMenu.setVisible(false);
}

void TfrmMain::addVideoEntry(const std::string& title, const std::string& playUrl) {
  // The catalogue:: qualifier is needed: the bare name would find this method itself.
  catalogue::addVideoEntry(qry, title, playUrl,
                           catalogue::entryTime(std::chrono::system_clock::now()),
                           app::UniMainModule().sUserName);
}

void TfrmMain::refreshList() {
  qry.requery();
  // An empty list has no row 0 to move to.
  if (!qry.isEmpty()) qry.moveTo(0);
}

void TfrmMain::UniImage1Click() {
  plMenu.setVisible(false);
}

void TfrmMain::gridCellClick() {
  plMenu.setVisible(false);
}

}  // namespace forms
