// The download link dialog: a frame holding a link to the current entry's stored file. Built
// inside an event of its session, as every form is (see Main.h); it reaches no module.
#pragma once

#include "ui/Form.h"
#include "ui/controls/Frames.h"

#include <string>
#include <string_view>

namespace forms {

class TfrmDownloadRes : public ui::Form {
 public:
  explicit TfrmDownloadRes(ui::Session& session);

  // Shows the dialog, modal, with the link to an entry's stored file.
  void showLinkTo(std::string_view category, std::string_view storedName);

  ui::HtmlFrame htmlFrameDown{*this, "htmlFrameDown"};
};

// The frame's HTML for an entry: a link to files/<category>/<stored name>, both parts escaped
// as path segments inside the attribute, and the hint line.
std::string downloadLinkHtml(std::string_view category, std::string_view storedName);

}  // namespace forms
