// Signing in, signing out and registering, driven through the session.
#include "NetdiskFixture.h"

#include "app/MainModule.h"
#include "forms/Login.h"
#include "forms/Reg.h"
#include "store/Password.h"

#include <gtest/gtest.h>

namespace {

using forms::TfrmLogin;
using forms::TfrmMain;
using forms::TfrmReg;
using testing_support::mainPage;
using testing_support::NetdiskFixture;

// Both fixtures add nothing to StoreTest; they are separate types so that sign-in and registration
// form separate suites. GetParam() gives the store engine for each run.
class SignIn : public testing_support::StoreTest {};
class Registration : public testing_support::StoreTest {};

// The name lives in the session's main module and is empty while nobody is signed in, which the
// tests use as the sign of a refused attempt.
std::string signedInUser(ui::TestDriver& d) {
  return d.session().module<app::TUniMainModule>().sUserName;
}

// The banner's host and text.
std::string bannerHost(ui::TestDriver& d) {
  // There is one banner panel, which moves to the form it is shown over; its parent's name
  // therefore tells where the visitor sees it.
  return mainPage(d).plTopHint.parent()->name();
}
std::string bannerText(ui::TestDriver& d) {
  return std::string(mainPage(d).lbTopHint.caption());
}

// The first click opens the dialog only while nobody is signed in; for a signed-in session the
// same label signs out.
void signIn(ui::TestDriver& d, const std::string& user, const std::string& password) {
  d.click("frmMain.lbLogin");
  d.type("frmLogin.edUser", user);
  d.type("frmLogin.edPSW", password);
  d.click("frmLogin.lbLogin");
}

TEST_P(SignIn, CardSlidesInAndStopsOnTheFifteenthTick) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  d->click("frmMain.lbLogin");
  auto& login = d->get<TfrmLogin>("frmLogin");
  EXPECT_TRUE(login.modal());
  // The fields wait far outside the visible area while the card slides and take their places on
  // the last tick.
  EXPECT_EQ(login.edUser.top(), -9999);
  bool focused = false;
  // The focus is an operation sent to the browser, so it is looked for among the last operations
  // by the field's id.
  for (const auto& op : d->lastOps())
    focused |= op["op"] == "focus" && op["id"] == login.edUser.id();
  EXPECT_TRUE(focused) << "the activation puts the focus in the name field";
  // The card moves 40 pixels a tick: -491 after the first, -11 after the 13th.
  for (int tick = 1; tick <= 13; ++tick) {
    ASSERT_TRUE(d->tick("frmLogin.tmRun"));
    EXPECT_EQ(login.imgLogin.top(), -531 + 40 * tick);
  }
  ASSERT_TRUE(d->tick("frmLogin.tmRun"));
  // A full step from -11 would give 29, so the 14th tick stops the card at 0 instead.
  EXPECT_EQ(login.imgLogin.top(), 0) << "the 14th tick";
  ASSERT_TRUE(d->tick("frmLogin.tmRun"));
  // The last tick moves no card; it turns the timer off and puts the fields in place, so the
  // positions below hold only from here on.
  EXPECT_FALSE(login.tmRun.enabled()) << "the 15th tick stops it";
  EXPECT_EQ(login.edUser.top(), 311);
  EXPECT_EQ(login.edPSW.top(), 361);
  EXPECT_EQ(login.lbLogin.top(), 471);
  EXPECT_EQ(login.edUser.left(), 144);
}

TEST_P(SignIn, RefusalsShowOverTheDialog) {
  NetdiskFixture fx(GetParam());
  fx.addUser("ann", store::HashPassword("pw"));
  auto d = fx.openPage();
  // An unknown name and a wrong password get the same notice, so it does not tell which names
  // exist. The name with a leading blank is taken as typed, not trimmed to "ann".
  struct Case {
    const char* user;
    const char* password;
    const char* notice;
  } cases[] = {
      {"", "pw", "请输入用户名后再登录。"},
      {"nobody", "pw", "用户名或密码无效！"},
      {"ann", "wrong", "用户名或密码无效！"},
      {" ann", "pw", "用户名或密码无效！"},
  };
  for (const auto& c : cases) {
    // The dialog is still open from the case before, so each case types over the fields of the
    // last one.
    signIn(*d, c.user, c.password);
    EXPECT_EQ(bannerText(*d), c.notice) << c.user;
    EXPECT_EQ(bannerHost(*d), "frmLogin") << c.user;
    EXPECT_TRUE(signedInUser(*d).empty());
    EXPECT_TRUE(d->exists("frmLogin")) << "the dialog stays open";
  }
}

TEST_P(SignIn, NameInAnotherCaseSignsInAsTyped) {
  NetdiskFixture fx(GetParam());
  // Three spellings are used on purpose: the account is "Ann", the entry's owner "ann" and the
  // typed name "ANN". All must meet, while the session keeps the typed one.
  fx.addUser("Ann", store::HashPassword("pw"));
  fx.addEntry({.title = "mine.txt", .shared = false, .owner = "ann"});
  auto d = fx.openPage();
  signIn(*d, "ANN", "pw");
  EXPECT_EQ(signedInUser(*d), "ANN");
  TfrmMain& page = mainPage(*d);
  EXPECT_EQ(page.lbUser.caption(), "ANN");
  EXPECT_EQ(page.lbLogin.caption(), "注销");
  EXPECT_FALSE(d->exists("frmLogin")) << "closed and discarded";
  EXPECT_EQ(bannerHost(*d), "frmMain");
  // rfind with position 0 returns 0 only if the caption starts with the greeting; whatever follows
  // it is left open.
  EXPECT_EQ(bannerText(*d).rfind("您好，ANN！", 0), 0U);
  // The entry is not shared, so it can be listed only because it counts as the visitor's own.
  EXPECT_EQ(page.list().field("FTitleName").asText(), "mine.txt") << "own entries, case-free owner";
}

TEST_P(SignIn, EmptyPasswordAccountSignsInWithAnEmptyField) {
  NetdiskFixture fx(GetParam());
  // Only an empty name is refused before the check; an empty password is checked against the
  // stored hash like any other.
  fx.addUser("eve", store::HashPassword(""));
  auto d = fx.openPage();
  signIn(*d, "eve", "");
  EXPECT_EQ(signedInUser(*d), "eve");
}

TEST_P(SignIn, ClearStoredPasswordIsReplacedByItsHashOnce) {
  NetdiskFixture fx(GetParam());
  // This account is stored with the password itself instead of a hash, and the first successful
  // sign-in changes that.
  fx.addUser("bob", "secret");
  auto d = fx.openPage();
  signIn(*d, "bob", "secret");
  ASSERT_EQ(signedInUser(*d), "bob");
  auto stored = fx.column("SELECT FPSW FROM tbUser");
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_TRUE(store::isHashedForm(stored[0]));
  d->click("frmMain.lbLogin");  // sign out
  signIn(*d, "bob", "secret");
  EXPECT_EQ(signedInUser(*d), "bob");
  // The whole stored text is compared with the one read after the first sign-in, so a second
  // rewrite that changed it would show.
  EXPECT_EQ(fx.column("SELECT FPSW FROM tbUser"), stored) << "upgraded once only";
}

TEST_P(SignIn, SignOutReturnsToTheSharedList) {
  NetdiskFixture fx(GetParam());
  fx.addUser("ann", store::HashPassword("pw"));
  fx.addEntry({.title = "shared.jpg", .type = "pic", .owner = "bob"});
  auto d = fx.openPage();
  signIn(*d, "ann", "pw");
  d->click("btnFltPic");
  TfrmMain& page = mainPage(*d);
  // The filter fits the entry's type, so the list is empty because the picture is bob's and not
  // ann's.
  EXPECT_EQ(page.list().recordCount(), 0U);
  // Signing out has to undo the filter's empty list as well: bob's shared picture is back without
  // any other click.
  d->click("frmMain.lbLogin");
  EXPECT_TRUE(signedInUser(*d).empty());
  EXPECT_EQ(bannerText(*d), "已注销登录");
  EXPECT_EQ(page.list().field("FTitleName").asText(), "shared.jpg");
  EXPECT_EQ(page.lbLogin.caption(), "登录");
  EXPECT_EQ(page.lbUser.caption(), "注册新用户");
  EXPECT_FALSE(page.btnUpload.visible());
  EXPECT_FALSE(d->exists("frmLogin")) << "signing out opens no dialog";
}

TEST_P(SignIn, ClosingAfterAFailedAttemptLeavesTheBannerOnThePage) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  // An empty name is refused at once, which leaves the dialog open with the banner on it.
  signIn(*d, "", "");
  ASSERT_EQ(bannerHost(*d), "frmLogin");
  // The banner is a child of the dialog at this point. It has to go back to the page before the
  // dialog is discarded, or it would be lost with it.
  d->closeDialog("frmLogin");
  EXPECT_EQ(bannerHost(*d), "frmMain");
  EXPECT_FALSE(d->exists("frmLogin"));
  d->click("frmMain.lbLogin");
  EXPECT_EQ(d->get<TfrmLogin>("frmLogin").edUser.text(), "") << "a fresh instance";
  // The starting position of the card, like the empty name field, shows a new dialog and not the
  // old one shown again.
  EXPECT_EQ(d->get<TfrmLogin>("frmLogin").imgLogin.top(), -531);
  // Showing another notice proves that the banner itself still works after the dialog that held it
  // is gone.
  d->act([&] { mainPage(*d).ShowTopHint("later", mainPage(*d)); });
  EXPECT_EQ(bannerHost(*d), "frmMain");
}

// Fills in the dialog without sending it, so that a test can read a counter or look at the form
// before it clicks frmReg.lbReg.
void openRegistration(ui::TestDriver& d, const std::string& user, const std::string& p1,
                      const std::string& p2) {
  d.click("frmMain.lbUser");
  d.type("frmReg.edUser", user);
  d.type("frmReg.edPSW", p1);
  d.type("frmReg.edPSW2", p2);
}

TEST_P(Registration, CardSlidesInToItsPlace) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  d->click("frmMain.lbUser");
  auto& reg = d->get<TfrmReg>("frmReg");
  // tick() returns false once the timer is off, so the loop counts the ticks that ran: 15, the
  // same as for the sign-in card.
  int ticks = 0;
  while (d->tick("frmReg.tmRun")) ++ticks;
  EXPECT_EQ(ticks, 15);
  EXPECT_EQ(reg.imgReg.top(), 0);
  EXPECT_EQ(reg.edUser.top(), 311);
  EXPECT_EQ(reg.edPSW.top(), 351);
  EXPECT_EQ(reg.edPSW2.top(), 391);
  EXPECT_EQ(reg.lbReg.top(), 471);
  EXPECT_EQ(reg.clientHeight(), 572) << "the client area keeps its designed height";
}

TEST_P(Registration, RefusalsInTheirOrder) {
  // Several rows break two rules at once, so the notice tells which is checked first. An empty
  // name with "x" and "y" gets the name notice, so the passwords are compared later; an empty name
  // that is taken gets the taken notice, so that check comes before the one for emptiness.
  struct Case {
    const char* what;
    const char* existing;  // an account already there, or null
    const char* user;
    const char* p1;
    const char* p2;
    const char* notice;
  } cases[] = {
      {"name taken, other case", "Abc", "abc", "x", "x", "该用户名已被他人使用，请更换"},
      {"empty name", nullptr, "", "x", "y", "请填写用户名，长度<10个字符"},
      {"empty name that is taken", "", "", "x", "x", "该用户名已被他人使用，请更换"},
      {"empty first, filled second", nullptr, "amy", "", "x", "两次输入的密码不相同，请重新输入"},
      {"two different", nullptr, "amy", "a", "b", "两次输入的密码不相同，请重新输入"},
      {"first is its prompt", nullptr, "amy", "请输入密码", "请输入密码",
       "两次输入的密码不相同，请重新输入"},
      {"second is its prompt", nullptr, "amy", "x", "请再次输入密码",
       "两次输入的密码不相同，请重新输入"},
  };
  for (const auto& c : cases) {
    // A new store for each case, so that an account of one row cannot make the name of another row
    // taken.
    NetdiskFixture fx(GetParam());
    if (c.existing) fx.addUser(c.existing, store::HashPassword("pw"));
    auto d = fx.openPage();
    openRegistration(*d, c.user, c.p1, c.p2);
    d->click("frmReg.lbReg");
    EXPECT_EQ(bannerText(*d), c.notice) << c.what;
    EXPECT_EQ(bannerHost(*d), "frmReg") << c.what;
    // Only the account put there beforehand may exist: one where the row names one, even an empty
    // name, and none where it is null.
    EXPECT_EQ(fx.column("SELECT FUser FROM tbUser").size(), c.existing ? 1U : 0U) << c.what;
  }
}

TEST_P(Registration, SuccessOpensAFreshSignInWithItsNotice) {
  NetdiskFixture fx(GetParam());
  auto d = fx.openPage();
  openRegistration(*d, "amy", "pw", "pw");
  d->click("frmReg.lbReg");
  EXPECT_FALSE(d->exists("frmReg"));
  // Registering closes its own dialog and opens the sign-in one, but signs nobody in and does not
  // carry the name over.
  auto& login = d->get<TfrmLogin>("frmLogin");
  EXPECT_TRUE(login.visible());
  EXPECT_EQ(login.edUser.text(), "");
  EXPECT_EQ(bannerText(*d), "注册成功，请登录");
  EXPECT_EQ(bannerHost(*d), "frmLogin");
  EXPECT_TRUE(signedInUser(*d).empty());
  auto stored = fx.column("SELECT FPSW FROM tbUser WHERE FUser = 'amy'");
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_TRUE(store::CheckPassword("pw", stored[0]));
  EXPECT_TRUE(store::isHashedForm(stored[0]));
  // The dialog is already open, so the fields are filled directly; signIn() would first click the
  // page's label again.
  d->type("frmLogin.edUser", "amy");
  d->type("frmLogin.edPSW", "pw");
  d->click("frmLogin.lbLogin");
  EXPECT_EQ(signedInUser(*d), "amy");
}

TEST_P(Registration, PromptCasesThatAgree) {
  // Two fields that both hold their own prompts agree although the texts differ, and the first
  // prompt becomes the password. The same text in both fields is refused above, since it is the
  // prompt of only one of them.
  struct Case {
    const char* p1;
    const char* p2;
    const char* password;  // what the account then signs in with
  } cases[] = {
      {"", "", ""},
      {"请输入密码", "请再次输入密码", "请输入密码"},
  };
  for (const auto& c : cases) {
    NetdiskFixture fx(GetParam());
    auto d = fx.openPage();
    openRegistration(*d, "amy", c.p1, c.p2);
    d->click("frmReg.lbReg");
    ASSERT_EQ(bannerText(*d), "注册成功，请登录") << c.p1;
    auto stored = fx.column("SELECT FPSW FROM tbUser");
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_TRUE(store::CheckPassword(c.password, stored[0])) << c.p1;
  }
}

// The store refuses the name; the visitor reads the constraint's own words as a notice over the
// dialog, and the refusal does not count against the address's registrations.
TEST_P(Registration, NamesOfMoreThanTenCharactersAreRefusedInTheConstraintsWords) {
  // With one registration an hour allowed, the last name below can succeed only if the two
  // refusals before it were not counted.
  NetdiskFixture fx(GetParam(), [](app::ServerConfig& c) { c.registrationsPerHour = 1; });
  auto d = fx.openPage();
  // Both names have eleven characters, the first 33 bytes long in UTF-8 and the second 11. The ten
  // characters accepted below take 30 bytes, so a limit in bytes would refuse them.
  for (const char* name : {"一二三四五六七八九十一", "abcdefghijk"}) {
    openRegistration(*d, name, "pw", "pw");
    d->click("frmReg.lbReg");
    // The streamed message is evaluated only when the expectation fails, that is when there is at
    // least one error to index.
    EXPECT_TRUE(d->errors().empty()) << name << ": " << d->errors()[0];
    EXPECT_EQ(bannerText(*d), "用户名不能超过10个字符") << name;
    EXPECT_EQ(bannerHost(*d), "frmReg") << name;
    EXPECT_TRUE(d->exists("frmReg")) << "the dialog stays open";
    // Closed so that the next round opens a fresh dialog from the page.
    d->closeDialog("frmReg");
  }
  EXPECT_TRUE(fx.column("SELECT FUser FROM tbUser").empty());
  openRegistration(*d, "一二三四五六七八九十", "pw", "pw");
  d->click("frmReg.lbReg");
  EXPECT_EQ(bannerText(*d), "注册成功，请登录") << "ten characters are kept whole";
  EXPECT_EQ(fx.column("SELECT FUser FROM tbUser").size(), 1U);
}

// Closed, the dialog still opens from the page and answers every try, even a sound one, before
// anything is looked up or hashed; open (the default) registers.
TEST_P(Registration, ClosedRegistrationAddsNoAccountAndSaysWhoDoes) {
  for (bool open : {false, true}) {
    NetdiskFixture fx(GetParam(), [open](app::ServerConfig& c) { c.registrationOpen = open; });
    auto d = fx.openPage();
    EXPECT_EQ(mainPage(*d).lbUser.caption(), "注册新用户") << open;
    openRegistration(*d, "amy", "pw", "pw");
    // Read after the form is filled and just before the click, so that only hashing caused by this
    // one try would change it.
    const std::uint64_t hashes = store::argonComputations();
    d->click("frmReg.lbReg");
    EXPECT_EQ(fx.column("SELECT FUser FROM tbUser").size(), open ? 1U : 0U) << open;
    if (open) {
      EXPECT_EQ(bannerText(*d), "注册成功，请登录");
      // An accepted try hashes the password and closes the dialog, so the checks below hold only
      // for the closed case.
      continue;
    }
    EXPECT_EQ(bannerText(*d), "注册已关闭，请联系管理员添加账号");
    EXPECT_EQ(bannerHost(*d), "frmReg");
    EXPECT_TRUE(d->exists("frmReg")) << "the dialog stays open";
    EXPECT_EQ(store::argonComputations(), hashes) << "nothing is hashed";
  }
}

// Characters, not bytes, count; the agreement of the two fields is told first.
TEST_P(Registration, PasswordsShorterThanTheMinimumAreRefused) {
  // The row with "a" and "b" breaks both rules and must get the notice about the difference. A
  // minimum of 0 lets an empty password through, while 1 is already enough to refuse it.
  struct Case {
    std::size_t minimum;
    const char* p1;
    const char* p2;
    const char* notice;
  } cases[] = {
      {3, "ab", "ab", "密码不能少于3个字符"},
      {1, "", "", "密码不能少于1个字符"},
      {3, "a", "b", "两次输入的密码不相同，请重新输入"},
      {3, "密码好", "密码好", "注册成功，请登录"},
      {0, "", "", "注册成功，请登录"},
  };
  for (const auto& c : cases) {
    NetdiskFixture fx(GetParam(),
                      [&](app::ServerConfig& config) { config.minPasswordLength = c.minimum; });
    auto d = fx.openPage();
    openRegistration(*d, "amy", c.p1, c.p2);
    const std::uint64_t hashes = store::argonComputations();
    d->click("frmReg.lbReg");
    // The notice alone decides what is expected of the store: success means one account, any other
    // notice none.
    const bool added = std::string(c.notice) == "注册成功，请登录";
    EXPECT_EQ(bannerText(*d), c.notice) << c.minimum << " " << c.p1;
    EXPECT_EQ(fx.column("SELECT FUser FROM tbUser").size(), added ? 1U : 0U) << c.p1;
    if (!added) {
      EXPECT_EQ(bannerHost(*d), "frmReg") << c.p1;
      EXPECT_EQ(store::argonComputations(), hashes) << "refused before the hash: " << c.p1;
    }
  }
}

TEST_P(Registration, OpensOnlyWhileSignedOutAndFitsThePage) {
  NetdiskFixture fx(GetParam());
  fx.addUser("ann", store::HashPassword("pw"));
  auto d = fx.openPage();
  // A page 560 pixels high leaves 560 - 6 = 554 for the dialog.
  d->resize(1280, 560);
  d->click("frmMain.lbUser");
  EXPECT_EQ(d->get<TfrmReg>("frmReg").height(), 554) << "six pixels shorter than the page";
  d->closeDialog("frmReg");
  signIn(*d, "ann", "pw");
  // For a signed-in visitor the same label must not lead to the registration dialog.
  d->click("frmMain.lbUser");
  EXPECT_FALSE(d->exists("frmReg"));
}

// Each TEST_P of the suite runs once for every engine in kStoreEngines, with the engine's name in
// the name of the test.
INSTANTIATE_TEST_SUITE_P(BothStores, SignIn, testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

INSTANTIATE_TEST_SUITE_P(BothStores, Registration,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
