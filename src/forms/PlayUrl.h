// The launch dialog of a video-on-demand entry: its frame hands the entry's address to the
// visitor's media player, and the dialog closes itself as soon as it has appeared. Built inside
// an event of its session, as every form is (see Main.h); it reaches no module.
#pragma once

#include "ui/Form.h"
#include "ui/controls/Frames.h"

#include <string>
#include <string_view>

namespace forms {

class TfrmPlayUrl : public ui::Form {
 public:
  explicit TfrmPlayUrl(ui::Session& session);

  // Shows the dialog, modal, its frame loading `address`: only an address of a stream or web
  // scheme (isStreamAddress); any other is left out, as one the media player cannot open.
  void launch(const std::string& address);

  ui::UrlFrame urlMMS{*this, "urlMMS"};

 private:
  void design();
  void UniFormActivate();
};

// Whether the launch frame may load the address: it names a media stream or a web address by
// a scheme of those players open. Addresses of other schemes (javascript:, data:, ...) would run
// or show content in the application's page and are never loaded.
bool isStreamAddress(std::string_view address);

}  // namespace forms
