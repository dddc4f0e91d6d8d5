#include "Login.h"

#include "Main.h"

#include "app/MainModule.h"
#include "store/Password.h"
#include "store/Statements.h"
#include "ui/Session.h"

#include <algorithm>

namespace forms {

void designAccountEdit(ui::Edit& edit, int left, int top, int width, const char* prompt,
                       bool password) {
  edit.setBounds(left, top, width, 28);
  edit.setBorder(false);
  edit.setAlignment(ui::Alignment::Center);
  edit.setFont({.family = "宋体", .px = 19});
  edit.setColor(ui::clSilver);
  edit.setPrompt(prompt);
  edit.setPassword(password);
}

void designAccountLabel(ui::Label& label, int left, int top, int width, const char* caption) {
  label.setBounds(left, top, width, 33);
  label.setCaption(caption);
  label.setAlignment(ui::Alignment::Center);
  label.setAutoSize(false);
  label.setFont({.family = "宋体", .px = 27});
  label.setHandCursor(true);
}

TfrmLogin::TfrmLogin(ui::Session& session) : ui::Form(session, "frmLogin", Kind::Dialog) {
  design();
  onActivate = [this](ui::Component&) { UniFormActivate(); };
  onClose = [this](ui::Component&) { UniFormClose(); };
  tmRun.onTimer = [this](ui::Component&) { tmRunTimer(); };
  lbLogin.onClick = [this](ui::Component&) { lbLoginClick(); };
  UniFormCreate();
}

void TfrmLogin::design() {
  setCaption("用户登录");
  setClientSize(550, 552);
  setColor(ui::clBtnFace);
  imgLoginBG.setBounds(-34, 1, 587, 552);
  imgLoginBG.setPicture("images/login-bg.jpg");
  imgLoginBG.setStretch(true);
  imgLogin.setBounds(97, 1, 356, 531);
  imgLogin.setPicture("images/login-card.png");
  imgLogin.setCenter(true);
  designAccountEdit(edUser, 144, 311, 261, "请输入用户名", false);
  designAccountEdit(edPSW, 144, 361, 261, "请输入登录密码", true);
  designAccountLabel(lbLogin, 232, 473, 85, "登录");
  tmRun.setInterval(1);
  tmRun.setEnabled(false);
}

void TfrmLogin::UniFormCreate() {
  imgLogin.setTop(-imgLogin.height());
  for (ui::Component* c : {static_cast<ui::Component*>(&edUser), static_cast<ui::Component*>(&edPSW),
                           static_cast<ui::Component*>(&lbLogin)}) {
    c->setTop(-9999);
  }
}

void TfrmLogin::UniFormActivate() {
  tmRun.setEnabled(true);
  edUser.setFocus();
}

void TfrmLogin::tmRunTimer() {
  if (imgLogin.top() < 0) {
    imgLogin.setTop(std::min(imgLogin.top() + 40, 0));
  } else {
    tmRun.setEnabled(false);
  }
  int bottom = imgLogin.top() + imgLogin.height();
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
  auto& page = session().form<TfrmMain>();
  page.plTopHint.setParent(page);
}

}  // namespace forms
