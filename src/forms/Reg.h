// The registration dialog: the sign-in dialog's twin, with a name and a password typed twice.
//
// Built inside an event of its session, as every form is (see Main.h). Reaches the session
// module's scratch query, the server module's account defences (the hashing pool and the
// registration limit, shared by all sessions) and its settings (whether registration is open,
// the shortest password), and the page, through its calls.
#pragma once

#include "ui/Form.h"
#include "ui/controls/Edit.h"
#include "ui/controls/Image.h"
#include "ui/controls/Label.h"
#include "ui/controls/ScreenMask.h"
#include "ui/controls/Timer.h"

#include <string>

namespace forms {

class TfrmReg : public ui::Form {
 public:
  explicit TfrmReg(ui::Session& session);

  ui::Image imgLoginBG{*this, "imgLoginBG"};
  ui::Image imgReg{*this, "imgReg"};
  ui::Edit edUser{*this, "edUser"};
  ui::Edit edPSW{*this, "edPSW"};
  ui::Edit edPSW2{*this, "edPSW2"};
  ui::Label lbReg{*this, "lbReg"};
  ui::Timer tmRun{*this, "tmRun"};
  ui::ScreenMask UniScreenMask1{*this, "UniScreenMask1"};

 private:
  void design();
  void UniFormCreate();
  void UniFormActivate();
  void tmRunTimer();
  void lbRegClick();
  void UniFormClose();
  bool passwordsDisagree() const;
  // Stores the account once its password has been hashed.
  void addAccount(const std::string& storedPassword);
};

}  // namespace forms
