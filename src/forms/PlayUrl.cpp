/*
 * Opens a video-on-demand address in a frame inside a dialog that closes itself on activation.
 * launch passes the address through isStreamAddress first, and a refused one leaves the frame with
 * an empty address.
 */
#include "PlayUrl.h"

#include "ui/Style.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace forms {

TfrmPlayUrl::TfrmPlayUrl(ui::Session& session) : ui::Form(session, "frmPlayUrl", Kind::Dialog) {
  design();
  onActivate = [this](ui::Component&) { UniFormActivate(); };
}

void TfrmPlayUrl::design() {
  setCaption("MMS");
  setClientSize(341, 156);
  urlMMS.setBounds(28, 8, 253, 141);
  urlMMS.setColor(ui::clWindow);
  urlMMS.setEnabled(false);
}

void TfrmPlayUrl::launch(const std::string& address) {
  urlMMS.setUrl(isStreamAddress(address) ? address : std::string());
  showModal();
  urlMMS.setEnabled(true);
}

void TfrmPlayUrl::UniFormActivate() {
  close();
}

bool isStreamAddress(std::string_view address) {
  static constexpr std::array<std::string_view, 9> kSchemes = {
      "mms", "mmsh", "mmst", "mmsu", "rtsp", "rtsps", "rtmp", "http", "https"};
  auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char c : address.substr(0, colon)) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char may
    // hold.
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

}  // namespace forms
