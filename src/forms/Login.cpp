#include "Login.h"

#include "AccountCard.h"

#include "Main.h"

#include "app/MainModule.h"
#include "store/Password.h"
#include "store/Statements.h"
#include "ui/Session.h"

namespace forms {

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

void TfrmLogin::lbLoginClick() {
  auto& page = session().form<TfrmMain>();
  if (edUser.text().empty()) {
    page.ShowTopHint("请输入用户名后再登录。", *this);
    return;
  }
  auto& module = app::UniMainModule();
  auto& qryTemp = module.qryTemp;
  qryTemp.open(store::sql::kAccountsByName, {edUser.text()});
  std::optional<std::string> stored;
  for (; !qryTemp.eof() && !stored; qryTemp.next()) {
    std::string value = qryTemp.field("FPSW").asText();
    if (store::CheckPassword(edPSW.text(), value)) stored = value;
  }
  qryTemp.close();
  if (!stored) {
    page.ShowTopHint("用户名或密码无效！", *this);
    return;
  }
  if (!store::IsHashedForm(*stored)) {
    qryTemp.execute(store::sql::kUpgradePassword,
                    {store::HashPassword(edPSW.text()), edUser.text(), *stored});
  }
  module.sUserName = edUser.text();
  session().identity().set(module.sUserName);
  page.lbUser.setCaption(edUser.text());
  page.SetLoginState(true);
  close();
}

void TfrmLogin::UniFormClose() {
  handBannerBack(session());
}

}  // namespace forms
