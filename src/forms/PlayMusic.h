// The music preview dialog: the preview page of one music entry, playing while the page stays
// usable. Built inside an event of its session, as every form is (see Main.h); it reaches no
// module.
#pragma once

#include "ui/Form.h"
#include "ui/controls/Button.h"
#include "ui/controls/Frames.h"

#include <string_view>

namespace forms {

class TfrmPlayMusic : public ui::Form {
 public:
  explicit TfrmPlayMusic(ui::Session& session);

  // Shows the dialog, not modal, playing an entry's stored file under its title.
  void play(std::string_view category, std::string_view storedName, std::string_view title);
  // Stops the player and closes the dialog.
  void stop();

  ui::HtmlFrame uniPlayer{*this, "uniPlayer"};
  ui::BitButton UniBitBtn1{*this, "UniBitBtn1"};

 private:
  void design();
  void UniBitBtn1Click();
};

}  // namespace forms
