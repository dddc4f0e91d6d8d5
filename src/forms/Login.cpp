#include "Login.h"

#include "AccountCard.h"

#include "Main.h"

#include "app/AccountDefences.h"
#include "app/ActivityLog.h"
#include "app/MainModule.h"
#include "store/CaseFold.h"
#include "store/Password.h"
#include "store/Statements.h"
#include "ui/session/Session.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace forms {

// Runs on the hashing pool. Every attempt costs one argon2id computation or more, whether the
// name has an account, and whether its password is stored hashed or in the clear, so that the
// time does not tell these apart.
struct TfrmLogin::PasswordCheck {
  std::string account;  // accountKey() when the attempt started
  std::string password;
  std::vector<std::string> stored;  // in the order in which the store returned them
  std::optional<std::string> matched;
  std::string rehashed;  // replaces a matched clear value

  void run() {
    bool verified = false;
    for (const std::string& value : stored) {
      verified |= store::isHashedForm(value);
      if (store::CheckPassword(password, value)) {
        matched = value;
        break;
      }
    }
    if (matched && !store::isHashedForm(*matched)) {
      rehashed = store::HashPassword(password);
    } else if (!verified) {
      store::checkPasswordOfNoAccount(password);
    }
  }
};

TfrmLogin::TfrmLogin(ui::Session& session) : ui::Form(session, "frmLogin", Kind::Dialog) {
  design();
  onActivate = [this](ui::Component&) { UniFormActivate(); };
  onClose = [this](ui::Component&) { UniFormClose(); };
  tmRun.onTimer = [this](ui::Component&) { tmRunTimer(); };
  tmRun.setLight(true);  // it only slides the card
  lbLogin.onClick = [this](ui::Component&) { lbLoginClick(); };
  UniFormCreate();
}

void TfrmLogin::design() {
  setCaption("用户登录");
  setClientSize(550, 552);
  setColor(ui::clBtnFace);
  designCard(imgLoginBG, -34, 552, imgLogin, "images/login-card.png");
  designCardEdit(edUser, 144, 311, 261, "请输入用户名", false);
  designCardEdit(edPSW, 144, 361, 261, "请输入登录密码", true);
  designCardLabel(lbLogin, 232, 473, 85, "登录");
  tmRun.setInterval(1);
  tmRun.setEnabled(false);
}

void TfrmLogin::UniFormCreate() {
  hideCard(imgLogin, {&edUser, &edPSW, &lbLogin});
}

void TfrmLogin::UniFormActivate() {
  tmRun.setEnabled(true);
  edUser.setFocus();
}

void TfrmLogin::tmRunTimer() {
  int bottom = slideCard(imgLogin, tmRun);
  edUser.setTop(bottom - 220);
  edPSW.setTop(bottom - 170);
  lbLogin.setTop(bottom - 60);
}

// Repeated failures for the name or from the client's address hold the next attempt back
// before its password is checked, on a timer, whatever the password. The attempt counts as a
// failure of the name from here on, until it signs in, so attempts made at once on one name
// hold each other back; the address counts it once it has failed.
void TfrmLogin::lbLoginClick() {
  auto& page = session().form<TfrmMain>();
  if (edUser.text().empty()) {
    page.ShowTopHint("请输入用户名后再登录。", *this);
    return;
  }
  auto check = std::make_shared<PasswordCheck>();
  check->account = accountKey();
  check->password = edPSW.text();
  auto& qryTemp = app::UniMainModule().qryTemp;
  qryTemp.open(store::sql::kAccountsByName, {edUser.text()});
  for (; !qryTemp.eof(); qryTemp.next()) check->stored.push_back(qryTemp.field("FPSW").asText());
  qryTemp.close();
  auto delay = app::UniServerModule().accountDefences().signInStarts(
      check->account, session().clientAddress(), browserSignedInAs(check->account),
      app::Clock::now());
  if (delay > std::chrono::milliseconds::zero()) {
    session().awaitDelay(delay, [this, check] { CheckPassword(check); });
  } else {
    CheckPassword(check);
  }
}

void TfrmLogin::CheckPassword(std::shared_ptr<PasswordCheck> check) {
  bool queued = session().awaitOn(
      app::UniServerModule().accountDefences().hashing, [check] { check->run(); },
      [this, check] { signIn(*check); });
  if (queued) return;
  app::UniServerModule().accountDefences().signInWithdrawn(check->account,
                                                           session().clientAddress());
  session().form<TfrmMain>().ShowTopHint(kTooFrequent, *this);
}

void TfrmLogin::signIn(const PasswordCheck& check) {
  auto& page = session().form<TfrmMain>();
  auto& defences = app::UniServerModule().accountDefences();
  if (!check.matched) {
    defences.signInFailed(session().clientAddress(), app::Clock::now());
    app::logAccountEvent("signin_failed", edUser.text());
    page.ShowTopHint("用户名或密码无效！", *this);
    return;
  }
  defences.signedIn(check.account, session().clientAddress());
  auto& module = app::UniMainModule();
  if (!check.rehashed.empty()) {
    module.qryTemp.execute(store::sql::kUpgradePassword,
                           {check.rehashed, edUser.text(), *check.matched});
  }
  module.sUserName = edUser.text();
  session().identity().set(module.sUserName);
  app::logAccountEvent("signed_in", module.sUserName);
  page.showSignedIn(edUser.text());
  close();
}

std::string TfrmLogin::accountKey() const {
  return store::caseFoldedKey(edUser.text());
}

bool TfrmLogin::browserSignedInAs(const std::string& account) const {
  const std::vector<std::string> names = session().browserSignedInAs();
  return std::ranges::any_of(
      names, [&](const std::string& name) { return store::caseFoldedKey(name) == account; });
}

void TfrmLogin::UniFormClose() {
  session().form<TfrmMain>().takeBannerBack();
}

}  // namespace forms
