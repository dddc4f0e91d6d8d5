// The sign-in dialog: a card with the name and password fields slides in; its label signs in.
#pragma once

#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Timer.h"

namespace forms {

class TfrmLogin : public ui::Form {
 public:
  explicit TfrmLogin(ui::Session& session);

  ui::Image imgLoginBG{*this, "imgLoginBG"};
  ui::Image imgLogin{*this, "imgLogin"};
  ui::Edit edUser{*this, "edUser"};
  ui::Edit edPSW{*this, "edPSW"};
  ui::Label lbLogin{*this, "lbLogin"};
  ui::Timer tmRun{*this, "tmRun"};

 private:
  void design();
  void UniFormCreate();
  void UniFormActivate();
  void tmRunTimer();
  void lbLoginClick();
  void UniFormClose();
};

}  // namespace forms
