// The sign-in dialog: a card with the name and password fields slides in; its label signs in.
//
// Built inside an event of its session, as every form is (see Main.h). Reaches the session
// module (the scratch query, the signed-in user), the server module's account defences (the
// hashing pool and the attempt limits, shared by all sessions) and the page, through its calls.
#pragma once

#include "ui/Form.h"
#include "ui/controls/Edit.h"
#include "ui/controls/Image.h"
#include "ui/controls/Label.h"
#include "ui/controls/Timer.h"

#include <memory>
#include <string>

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

  // The passwords stored for the entered name, and what the hashing pool found among them.
  struct PasswordCheck;
  void CheckPassword(std::shared_ptr<PasswordCheck> check);
  void signIn(const PasswordCheck& check);
  // The key of the entered name among failed sign-ins: names that the store takes for one.
  std::string accountKey() const;
  // Whether the session's browser has been signed in before as a name with that key.
  bool browserSignedInAs(const std::string& account) const;
};

}  // namespace forms
