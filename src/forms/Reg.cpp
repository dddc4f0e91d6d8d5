/*
 * Slides a registration card with three fields into view, checks what was typed and adds an
 * account whose password is stored hashed. A click runs lbRegClick, which turns bad input away
 * early and hands the hashing to a shared pool; the hash then comes back to addAccount, which
 * writes the row. In between, the attempt holds a place in the per-address registration limit: a
 * refusal by the pool or the store gives it back, a success keeps it.
 */
#include "Reg.h"

#include "AccountCard.h"
#include "Login.h"
#include "Main.h"

#include "app/AccountDefences.h"
#include "app/ActivityLog.h"
#include "app/MainModule.h"
#include "app/ServerModule.h"
#include "store/AccountName.h"
#include "store/Password.h"
#include "store/Statements.h"
#include "store/StoreError.h"
#include "ui/session/Session.h"

#include <memory>
#include <string>

namespace forms {

TfrmReg::TfrmReg(ui::Session& session) : ui::Form(session, "frmReg", Kind::Dialog) {
  design();
  onActivate = [this](ui::Component&) { UniFormActivate(); };
  onClose = [this](ui::Component&) { UniFormClose(); };
  tmRun.onTimer = [this](ui::Component&) { tmRunTimer(); };
  tmRun.setLight(true);  // it only slides the card
  lbReg.onClick = [this](ui::Component&) { lbRegClick(); };
  UniFormCreate();
}

void TfrmReg::design() {
  setCaption("注册新用户");
  setClientSize(551, 572);
  designCard(imgLoginBG, -36, 572, imgReg, "images/reg-card.png");
  designCardEdit(edUser, 132, 320, 285, "请输入用户名", false);
  designCardEdit(edPSW, 132, 354, 285, "请输入密码", true);
  designCardEdit(edPSW2, 132, 388, 285, "请再次输入密码", true);
  designCardLabel(lbReg, 200, 473, 149, "注册");
  tmRun.setInterval(1);
  // Stays off until UniFormActivate, so the slide starts only when the dialog becomes active.
  tmRun.setEnabled(false);
  UniScreenMask1.attach(lbReg);
  UniScreenMask1.setTarget(&lbReg);
  UniScreenMask1.setMessage("注册中...");
}

void TfrmReg::UniFormCreate() {
  hideCard(imgReg, {&edUser, &edPSW, &edPSW2, &lbReg});
}

void TfrmReg::UniFormActivate() {
  tmRun.setEnabled(true);
}

// Each tick moves the card and hangs the controls off the bottom it returns, so they travel
// together: a bottom of 572 puts the fields at 352, 392 and 432 and the button at 512.
void TfrmReg::tmRunTimer() {
  int bottom = slideCard(imgReg, tmRun);
  edUser.setTop(bottom - 220);
  edPSW.setTop(bottom - 180);
  edPSW2.setTop(bottom - 140);
  lbReg.setTop(bottom - 60);
}

// A field counts as left open when its text is its own prompt.
bool TfrmReg::passwordsDisagree() const {
  const std::string& p1 = edPSW.text();
  const std::string& p2 = edPSW2.text();
  bool open1 = p1 == edPSW.prompt();
  bool open2 = p2 == edPSW2.prompt();
  // One field typed and the other left open is a mismatch; with both typed the texts must be
  // equal, so "abc" against "abd" is one too.
  return open1 != open2 || (!open1 && p1 != p2);
}

void TfrmReg::lbRegClick() {
  auto& page = session().form<TfrmMain>();
  const app::ServerConfig& config = app::UniServerModule().config();
  if (!config.registrationOpen) return page.ShowTopHint("注册已关闭，请联系管理员添加账号", *this);
  auto& qryTemp = app::UniMainModule().qryTemp;
  qryTemp.open(store::sql::kAccountsByName, {edUser.text()});
  bool taken = qryTemp.recordCount() > 0;
  // Closed before any hint can return, so the scratch query is not left open for addAccount, which
  // uses it again.
  qryTemp.close();
  if (taken) return page.ShowTopHint("该用户名已被他人使用，请更换", *this);
  if (edUser.text().empty()) return page.ShowTopHint("请填写用户名，长度<10个字符", *this);
  if (store::hasHiddenCharacters(edUser.text())) {
    return page.ShowTopHint("用户名不能含有控制字符或不可见字符", *this);
  }
  if (passwordsDisagree()) return page.ShowTopHint("两次输入的密码不相同，请重新输入", *this);
  if (store::characterCount(edPSW.text()) < config.minPasswordLength) {
    return page.ShowTopHint("密码不能少于" + std::to_string(config.minPasswordLength) + "个字符",
                            *this);
  }
  auto& defences = app::UniServerModule().accountDefences();
  // Taken only after the checks above have passed, so a typing mistake costs the visitor no place
  // in the limit.
  if (!defences.registrationsByAddress.tryTake(session().clientAddress(), app::Clock::now())) {
    return page.ShowTopHint(kTooFrequent, *this);
  }
  // Shared by both lambdas: the first writes the hash, the second reads it afterwards. The
  // password is copied in, so the hashing work touches no control of the form.
  auto stored = std::make_shared<std::string>();
  bool queued = session().awaitOn(
      defences.hashing,
      [stored, password = edPSW.text()] { *stored = store::HashPassword(password); },
      [this, stored] { addAccount(*stored); });
  if (!queued) {
    defences.registrationsByAddress.giveBack(session().clientAddress());
    page.ShowTopHint(kTooFrequent, *this);
  }
}

// The name was free when looked up, but another session may have taken it since: the store's
// unique index decides. The store also refuses a name longer than an entry's owner field holds;
// the dialog leaves that test to it and tells the visitor in the constraint's words.
void TfrmReg::addAccount(const std::string& storedPassword) {
  auto& page = session().form<TfrmMain>();
  auto& registrations = app::UniServerModule().accountDefences().registrationsByAddress;
  std::int64_t added = 0;
  try {
    added = app::UniMainModule().qryTemp.execute(store::sql::kAddAccount,
                                                 {edUser.text(), storedPassword});
  } catch (const store::StoreError& e) {
    // Given back before the kind of error is looked at, so an error that is rethrown returns the
    // place too.
    registrations.giveBack(session().clientAddress());
    if (e.kind() == store::StoreError::Kind::Duplicate) {
      return page.ShowTopHint("该用户名已被他人使用，请更换", *this);
    }
    if (e.kind() == store::StoreError::Kind::Check &&
        e.constraint() == store::kAccountNameTooLong) {
      return page.ShowTopHint(std::string(store::kAccountNameTooLong), *this);
    }
    throw;
  }
  if (added != 1) return registrations.giveBack(session().clientAddress());
  app::logAccountEvent("registered", edUser.text());
  close();
  // Shown on the sign-in dialog, because this one has just been closed.
  page.ShowTopHint("注册成功，请登录", session().form<TfrmLogin>());
  page.lbLoginClick();
}

void TfrmReg::UniFormClose() {
  session().form<TfrmMain>().takeBannerBack();
}

}  // namespace forms
