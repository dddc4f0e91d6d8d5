/*
 * Shows a player page for one music entry in a small dialog. The design loads the template into a
 * disabled frame; play fills it, shows the dialog and then enables the frame.
 */
#include "PlayMusic.h"

#include "PreviewPage.h"

namespace forms {

TfrmPlayMusic::TfrmPlayMusic(ui::Session& session)
    : ui::Form(session, "frmPlayMusic", Kind::Dialog) {
  design();
  UniBitBtn1.onClick = [this](ui::Component&) { UniBitBtn1Click(); };
}

void TfrmPlayMusic::design() {
  setCaption("音乐试听");
  setClientSize(465, 120);
  uniPlayer.setBounds(8, 8, 449, 65);
  uniPlayer.setEnabled(false);
  uniPlayer.setHtml(previewTemplate());
  UniBitBtn1.setBounds(188, 87, 75, 25);
  UniBitBtn1.setCaption("不想听了");
}

void TfrmPlayMusic::play(std::string_view category, std::string_view storedName,
                         std::string_view title) {
  // Fills the page that the frame holds now, so the placeholders must still be in it.
  uniPlayer.setHtml(fillPreviewPage(uniPlayer.html(), category, storedName, title));
  show();
  uniPlayer.setEnabled(true);
}

void TfrmPlayMusic::stop() {
  uniPlayer.setEnabled(false);
  close();
}

void TfrmPlayMusic::UniBitBtn1Click() {
  close();
}

}  // namespace forms
