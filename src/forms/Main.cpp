/*
 * Runs the main page: the file list, the signed-in state, the hint banner and the clock.
 * Construction lays out the controls, connects the handlers and sets the signed-out state;
 * activation then clicks the documents button, which loads the first list. Category and scope
 * clicks record their choice in sCurType, sScope and sScopeUser, and LoadFileList reopens qry from
 * these. Changes reach dsDataChange through ds, and it fits the action buttons to the current
 * entry.
 */
#include "Main.h"

#include "ClockText.h"
#include "Login.h"
#include "Reg.h"
#include "SizeText.h"

#include "app/ActivityLog.h"
#include "app/MainModule.h"
#include "ui/session/Session.h"

#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace forms {

namespace {

const ui::Font kSongTi{.family = "宋体"};

ui::Font songTi(double px) {
  return {.family = "宋体", .px = px};
}

// The white links at the top right: 20-pixel text with a hand cursor, kept to the right edge.
void placeLink(ui::Label& link, int left, int top, int width, int height, ui::Text caption) {
  link.setBounds(left, top, width, height);
  link.setAnchors(ui::akTopRight);
  link.setFont(songTi(20));
  link.setHandCursor(true);
  link.setCaption(std::move(caption));
}

void placeSpeedButton(ui::SpeedButton& b, int left, int width, ui::Text caption,
                      std::string_view glyph) {
  // All speed buttons share one row: 101 to 137, inside the toolbar picture, which spans 96 to
  // 148.
  b.setBounds(left, 101, width, 36);
  b.setCaption(std::move(caption));
  // The glyphs are the design's few, named in this file and in the table of categories.
  b.setGlyph(ui::Text::constant("images/" + std::string(glyph) + ".png"));
  b.setColor(ui::clBtnFace);
}

}  // namespace

TfrmMain::TfrmMain(ui::Session& session)
    : ui::Form(session, "frmMain", Kind::Page), qry(*app::UniMainModule().CONN) {
  // The order matters: UniFormCreate comes last because it reads the banner's height and the top
  // of btnMyFile, both set in design.
  design();
  designGrid();
  designTransfer();
  designMedia();
  connectHandlers();
  UniFormCreate();
}

void TfrmMain::design() {
  setCaption("Pindle-Vaultra");
  setFont(kSongTi);
  setClientSize(927, 528);
  setMinWidth(929);

  UniImage1.setBounds(0, 0, 927, 528);
  UniImage1.setAnchors(ui::akAll);
  UniImage1.setPicture("images/background.png");
  UniImage1.setStretch(true);

  lbTitle.setBounds(16, 15, 130, 20);
  lbTitle.setFont(songTi(20));
  lbTitle.setCaption("Pindle网盘 v0.5");

  imgCloud.setBounds(8, 396, 101, 103);
  imgCloud.setAnchors(ui::akLeftBottom);
  imgCloud.setPicture("images/cloud.png");
  imgCloud.setCenter(true);
  imgCloud.setStretch(true);

  placeLink(lbLogin, 822, 15, 40, 20, "登录");
  placeLink(lbUser, 554, 15, 244, 21, "注册新用户");
  lbUser.setAlignment(ui::Alignment::Right);
  lbUser.setAutoSize(false);

  btnMyFile.setBounds(8, 96, 101, 37);
  btnMyFile.setFont(songTi(21));
  btnMyFile.setCaption("我的文件");
  btnPubFile.setBounds(8, 168, 101, 37);
  btnPubFile.setFont(songTi(19));
  btnPubFile.setCaption("公共资源");

  UniImage2.setBounds(120, 96, 799, 52);
  UniImage2.setAnchors(ui::akLeftTopRight);
  UniImage2.setPicture("images/toolbar.png");
  UniImage2.setStretch(true);

  // Place and glyph come from the form's table, the caption from the catalogue. A table row
  // without a matching button on the page throws here, while the page is being built.
  for (const CategoryButton& c : kCategoryButtons) {
    placeSpeedButton(categoryButton(c.category), c.buttonLeft, 70,
                     ui::Text::constant(catalogue::category(c.category).caption), c.glyph);
  }

  lbTime.setBounds(16, 45, 277, 18);
  lbTime.setFont(songTi(15));
  lbTime.setAutoSize(false);

  placeSpeedButton(btnUpload, 703, 70, "上传", "upload");

  UniLabel1.setBounds(8, 475, 101, 24);
  UniLabel1.setAnchors(ui::akLeftBottom);
  UniLabel1.setFont(songTi(20));
  UniLabel1.setAlignment(ui::Alignment::Center);
  UniLabel1.setAutoSize(false);
  UniLabel1.setCaption("350M/2T");

  UniProgressBar1.setBounds(8, 501, 101, 11);
  UniProgressBar1.setAnchors(ui::akLeftBottom);
  UniProgressBar1.setRange(0, 100);
  UniProgressBar1.setShowText(false);
  UniProgressBar1.setPosition(10);

  placeSpeedButton(btnShare, 559, 70, "共享", "share");
  placeSpeedButton(btnDel, 631, 70, "删除", "delete");
  placeSpeedButton(btnDownload, 775, 70, "下载", "download");

  // The red marker starts at 124, the left of the documents button, which activation clicks first.
  plFocus.setBounds(124, 96, 69, 4);
  plFocus.setBorder(false);
  plFocus.setColor(ui::clRed);

  plTopHint.setBounds(289, 0, 337, 63);
  plTopHint.setBorder(false);
  plTopHint.setColor(ui::clHotLight);
  lbTopHint.setBounds(0, 12, 334, 48);
  lbTopHint.setAlignment(ui::Alignment::Center);
  lbTopHint.setAutoSize(false);
  lbTopHint.setFont({.family = "宋体", .px = 15, .bold = true, .color = ui::clWhite});

  placeSpeedButton(btnView, 847, 70, "播放", "play");

  placeLink(lbExit, 879, 16, 40, 20, "关闭");

  placeSpeedButton(btnPlayUrlSet, 484, 71, "+MMS", "mms");

  // Opens right below btnPlayUrlSet: same left of 484, and a top of 136 where the button ends at
  // 137.
  plMenu.setBounds(484, 136, 69, 69);
  plMenu.setVisible(false);
  btnMMS_ADD.setBounds(4, 7, 62, 25);
  btnMMS_ADD.setCaption("新增");
  btnMMS_Mod.setBounds(4, 38, 62, 25);
  btnMMS_Mod.setCaption("修改");

  tmSYS.setInterval(1000);
  tmSYS.setEnabled(true);
  tmTopHint.setEnabled(false);

  for (auto [mask, label] : {std::pair{&sm_login, &lbLogin}, std::pair{&smReg, &lbUser}}) {
    mask->attach(*label);
    mask->setMessage("页面载入中");
  }
}

void TfrmMain::designGrid() {
  grid.setBounds(120, 147, 799, 365);
  grid.setAnchors(ui::akAll);
  grid.setFont(songTi(12));
  grid.setTitleFont(songTi(15));
  grid.setLoadingText("正在读取数据...");
  // One design for every session's grid.
  static const ui::Grid::Columns columns =
      std::make_shared<const std::vector<ui::Grid::Column>>(std::vector<ui::Grid::Column>{
          {.field = "FTitleName", .title = "文件名", .width = 425},
          {.field = "FSize",
           .title = "大小(M)",
           .width = 66,
           .alignment = ui::Alignment::Center,
           .displayText = [](std::string_view stored) { return sizeText(stored); }},
          {.field = "FDate", .title = "上传日期", .width = 155},
          {.field = "FOwner", .title = "分享者", .width = 85},  // kOwnerColumn
      });
  // The scope buttons hide and show the FOwner column by the index kOwnerColumn, so reordering the
  // columns means changing that constant too.
  grid.setColumns(columns);
}

std::array<ui::SpeedButton*, kCategoryButtons.size()> TfrmMain::categoryButtons() {
  // The order is free, since categoryButton matches by name. The array's size follows the table,
  // so a new category needs its button here as well: a missing one would still compile and leave a
  // null pointer that the loops dereference.
  return {&btnFltDoc, &btnFltPic, &btnFltMusic, &btnFltVideo, &btnFltOther};
}

ui::SpeedButton& TfrmMain::categoryButton(std::string_view category) {
  const CategoryButton& button = buttonOfCategory(category);
  for (ui::SpeedButton* b : categoryButtons()) {
    if (b->name() == button.button) return *b;
  }
  throw std::logic_error("the page has no button " + std::string(button.button));
}

void TfrmMain::connectHandlers() {
  onActivate = [this](ui::Component&) { UniFormActivate(); };
  for (ui::SpeedButton* b : categoryButtons()) {
    // One handler serves all five; it tells them apart by the sender's name and position.
    b->onClick = [this](ui::Component& sender) { btnFltDocClick(sender); };
  }
  btnMyFile.onClick = [this](ui::Component&) { btnMyFileClick(); };
  btnPubFile.onClick = [this](ui::Component&) { btnPubFileClick(); };
  tmSYS.onTimer = [this](ui::Component&) { tmSYSTimer(); };
  tmTopHint.onTimer = [this](ui::Component&) { tmTopHintTimer(); };
  // Both only relabel or move controls.
  tmSYS.setLight(true);
  tmTopHint.setLight(true);
  lbExit.onClick = [this](ui::Component&) { lbExitClick(); };
  lbLogin.onClick = [this](ui::Component&) { lbLoginClick(); };
  lbUser.onClick = [this](ui::Component&) { lbUserClick(); };
  ds.onDataChange = [this] { dsDataChange(); };
  grid.onDblClick = [this](ui::Component&) { gridDblClick(); };
}

void TfrmMain::UniFormCreate() {
  for (ui::Label* l : {&lbTitle, &lbLogin, &lbUser, &lbTime, &lbExit}) l->setFontColor(ui::clWhite);
  // The time the page was loaded: the session may be built later, from the page's first request.
  lbTime.setCaption(clockText(localTime(session().startedAt())));
  sScope = Scope::Shared;
  // The banner is 63 pixels high, so it waits at -63, just out of view.
  plTopHint.setTop(-plTopHint.height());
  SetLoginState(false);
}

void TfrmMain::UniFormActivate() {
  btnFltDoc.click();
}

void TfrmMain::btnFltDocClick(ui::Component& sender) {
  // The marker moves under the clicked button, for example to 195 for btnFltPic. A sender whose
  // name is not in the table would leave sCurType as it was.
  plFocus.setLeft(sender.left());
  if (const CategoryButton* button = categoryButtonNamed(sender.name())) {
    sCurType = button->category;
  }
  if (sCurType == catalogue::kMusic) ShowTopHint("双击音乐名即可试听哦", *this);
  plMenu.setVisible(false);
  LoadFileList();
}

void TfrmMain::btnMyFileClick() {
  sScope = Scope::Own;
  // Taken at the click; later category clicks reuse sScopeUser and do not ask the module again.
  sScopeUser = app::UniMainModule().sUserName;
  LoadFileList();
  // The larger font marks the scope in use. The owner column is hidden because an own list has a
  // single owner.
  btnMyFile.setFontSize(16);
  btnPubFile.setFontSize(10);
  grid.setColumnVisible(kOwnerColumn, false);
}

void TfrmMain::btnPubFileClick() {
  sScope = Scope::Shared;
  LoadFileList();
  btnMyFile.setFontSize(10);
  btnPubFile.setFontSize(16);
  grid.setColumnVisible(kOwnerColumn, true);
}

void TfrmMain::LoadFileList() {
  // The old rows are closed and the grid reset before the new list opens. sCurType and sScope must
  // be set by now, and sScopeUser too for an own list.
  qry.close();
  grid.rowsReset();
  qry.open(sScope == Scope::Shared ? catalogue::sharedList(sCurType)
                                   : catalogue::ownList(sCurType, sScopeUser));
}

void TfrmMain::SetLoginState(bool signedIn) {
  // These controls are of use only to a signed-in user. For sign-in, the module's sUserName must
  // be set before this call, because the click on btnMyFile and the greeting both read it.
  for (ui::Component* c : std::initializer_list<ui::Component*>{&btnDel, &btnUpload, &btnMyFile,
                                                                &btnShare, &btnPlayUrlSet}) {
    c->setVisible(signedIn);
  }
  if (signedIn) {
    lbLogin.setCaption("注销");
    // Makes room for btnMyFile: 96 + 70 puts the public button at 166. Signed out, it moves up to
    // 96, into the place of the hidden button.
    btnPubFile.setTop(btnMyFile.top() + 70);
    btnMyFile.click();
    ShowTopHint(
        "您好，" + app::UniMainModule().sUserName + "！\r\n点击[公共资源]可以查看全部共享的资源",
        *this);
  } else {
    lbLogin.setCaption("登录");
    lbUser.setCaption("注册新用户");
    btnPubFile.setTop(btnMyFile.top());
  }
}

void TfrmMain::showSignedIn(const std::string& user) {
  lbUser.setCaption(user);
  SetLoginState(true);
}

void TfrmMain::ShowTopHint(const std::string& message, ui::Form& form) {
  // Centres the banner on whichever form shows it: in a client width of 550, 275 - 168 gives a
  // left of 107.
  plTopHint.setLeft(form.clientWidth() / 2 - plTopHint.width() / 2);
  // There is one banner and one timer for all messages. Stopping the timer and resetting position,
  // tag and interval lets a new message start over in the middle of an earlier one's slide.
  tmTopHint.setEnabled(false);
  plTopHint.setParent(form);
  plTopHint.setTop(-plTopHint.height());
  plTopHint.scrollIntoView();  // a dialog scrolled down shows its top, where the banner comes
  tmTopHint.setTag(0);
  tmTopHint.setInterval(100);
  lbTopHint.setCaption(message);
  tmTopHint.setEnabled(true);
}

void TfrmMain::takeBannerBack() {
  // A dialog that may have shown a hint calls this as it closes, so that the banner does not stay
  // a child of the closed form.
  plTopHint.setParent(*this);
}

void TfrmMain::tmTopHintTimer() {
  // Tag 0 is the way down. From -63 in steps of 5 the banner reaches -3 after 12 ticks; the 13th
  // switches to tag 1 and a three-second hold.
  if (tmTopHint.tag() == 0) {
    if (plTopHint.top() < -5) {
      plTopHint.setTop(plTopHint.top() + 5);
    } else {
      tmTopHint.setInterval(3000);
      tmTopHint.setTag(1);
    }
    return;
  }
  // The first tick after the hold restores the short interval, then each tick lifts the banner by
  // 5 until it is back at -63 and the timer stops.
  tmTopHint.setInterval(100);
  if (plTopHint.top() > -plTopHint.height()) {
    plTopHint.setTop(plTopHint.top() - 5);
  } else {
    tmTopHint.setEnabled(false);
  }
}

void TfrmMain::tmSYSTimer() {
  lbTime.setCaption(clockText(localNow()));
}

std::string TfrmMain::GetWeekDayName() {
  return weekDayName(localNow().tm_wday);
}

void TfrmMain::lbLoginClick() {
  auto& module = app::UniMainModule();
  // The same label signs in and out; an empty user name decides which.
  if (module.sUserName.empty()) {
    session().form<TfrmLogin>().showModal();
    return;
  }
  // Logged first, while the name is still there. The name is cleared before the public list loads,
  // so that dsDataChange judges the entries as for nobody signed in.
  app::logAccountEvent("signed_out", module.sUserName);
  module.sUserName.clear();
  session().identity().set({});
  // Leaves the user's own list, which would otherwise stay on view, since SetLoginState(false)
  // loads nothing.
  btnPubFile.click();
  ShowTopHint("已注销登录", *this);
  SetLoginState(false);
}

void TfrmMain::lbUserClick() {
  // Once signed in, the label shows the user's name and a click on it does nothing.
  if (app::UniMainModule().sUserName.empty()) ShowRegForm();
}

void TfrmMain::ShowRegForm() {
  auto& dialog = session().form<TfrmReg>();
  dialog.showModal();
  // Keeps the dialog within the page: a client height of 528 allows at most 522.
  dialog.setHeight(std::min(clientHeight() - 6, dialog.height()));
}

void TfrmMain::lbExitClick() {
  const std::string& user = app::UniMainModule().sUserName;
  // The name must be logged before the session ends; a visitor who never signed in leaves no
  // entry.
  if (!user.empty()) app::logAccountEvent("signed_out", user);
  session().terminate("已安全退出，欢迎再次使用");
}

void TfrmMain::dsDataChange() {
  const std::string& user = app::UniMainModule().sUserName;
  bool hasRows = !qry.isEmpty();
  // The row check comes first because currentEntry needs a row; an empty list thus disables
  // deleting and sharing.
  bool own = hasRows && catalogue::accessOf(catalogue::currentEntry(qry), user).changes;
  btnDel.setEnabled(own);
  btnDownload.setVisible(hasRows && !qry.field("FResName").asText().empty());
  btnShare.setEnabled(own);
  btnShare.setCaption(qry.field("FIsShare").asBool() ? "取消<br>共享" : "设为<br>共享");
  std::string type = qry.field("FType").asText();
  // Music is always playable, a video only when it has a stored play URL.
  bool playable = type == catalogue::kMusic ||
                  (type == catalogue::kVideo && !qry.field("FPlayURL").asText().empty());
  if (playable) btnView.setCaption("播放");
  btnView.setVisible(playable);
}

void TfrmMain::gridDblClick() {
  // The button's visibility doubles as the test for a playable entry, so dsDataChange holds that
  // rule alone.
  if (btnView.visible()) btnView.click();
}

}  // namespace forms
