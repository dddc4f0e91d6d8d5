/*
 * Fills the dialog's one HTML frame with a fresh link before each showing, so the same dialog
 * serves any entry.
 */
#include "DownloadRes.h"

#include "ui/protocol/Html.h"

namespace forms {

TfrmDownloadRes::TfrmDownloadRes(ui::Session& session)
    : ui::Form(session, "frmDownloadRes", Kind::Dialog) {
  setCaption("资源下载");
  setClientSize(346, 85);
  htmlFrameDown.setBounds(8, 8, 321, 57);
}

void TfrmDownloadRes::showLinkTo(std::string_view category, std::string_view storedName) {
  htmlFrameDown.setHtml(downloadLinkHtml(category, storedName));
  showModal();
}

std::string downloadLinkHtml(std::string_view category, std::string_view storedName) {
  // URL escaping comes first and HTML escaping second, because the attribute holds the finished
  // URL; the separating slashes stay as they are.
  return "<a href=\"files/" + ui::escapeHtml(ui::escapeUrlSegment(category)) + "/" +
         ui::escapeHtml(ui::escapeUrlSegment(storedName)) +
         "\" target=\"_blank\"><font face=\"宋体\" size=\"12\" >点击下载</font></a>"
         "<br>如果不能正常下载，请鼠标右键点击链接，选“目标另存为“";
}

}  // namespace forms
