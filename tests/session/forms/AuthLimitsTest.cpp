// What keeps sign-in and registration from being used against the service or its accounts:
// slowed failures, names that do not tell, limits per client address, names that show as typed.
#include "NetdiskFixture.h"

#include "app/AccountDefences.h"
#include "app/MainModule.h"
#include "forms/Login.h"
#include "forms/Reg.h"
#include "store/Password.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using testing_support::mainPage;
using testing_support::NetdiskFixture;

// Told both when the hashing queue is full and when an address has used up its registrations, so
// the tests must set up just one of these causes at a time.
constexpr const char* kTooFrequent = "操作过于频繁，请稍后再试";

std::string bannerHost(ui::TestDriver& d) {
  return mainPage(d).plTopHint.parent()->name();
}
std::string bannerText(ui::TestDriver& d) {
  return std::string(mainPage(d).lbTopHint.caption());
}
std::string signedInUser(ui::TestDriver& d) {
  return d.session().module<app::TUniMainModule>().sUserName;
}

// A refused attempt leaves the dialog open, so the label is clicked only when there is none. This
// lets a test call it again and again on one page.
void signIn(ui::TestDriver& d, const std::string& user, const std::string& password) {
  if (!d.exists("frmLogin")) d.click("frmMain.lbLogin");
  d.type("frmLogin.edUser", user);
  d.type("frmLogin.edPSW", password);
  d.click("frmLogin.lbLogin");
}

// Both password fields get the same text, so a refusal is not about their agreement. As with
// signIn(), a dialog left open by a refusal is used again.
void registerAccount(ui::TestDriver& d, const std::string& user, const std::string& password) {
  if (!d.exists("frmReg")) d.click("frmMain.lbUser");
  d.type("frmReg.edUser", user);
  d.type("frmReg.edPSW", password);
  d.type("frmReg.edPSW2", password);
  d.click("frmReg.lbReg");
}

// How long one attempt was held back before its answer.
milliseconds heldFor(ui::TestDriver& d, const std::string& user, const std::string& password) {
  // The driver's list of delays grows over its whole life, so only the entries added by this
  // attempt are summed. An attempt that was not held back gives 0.
  std::size_t before = d.delays().size();
  signIn(d, user, password);
  milliseconds held{0};
  for (std::size_t i = before; i < d.delays().size(); ++i) held += d.delays()[i];
  return held;
}

// The delays of the first four attempts past the free ones.
const std::vector<milliseconds> kPastTheFreeOnes = {milliseconds(1000), milliseconds(2000),
                                                    milliseconds(4000), milliseconds(8000)};

TEST(SignInLimits, FailuresForOneAccountFromAnywhereHoldItsAttemptsBackTwoSecondsAtMost) {
  NetdiskFixture fx;
  fx.addUser("ann", store::HashPassword("pw"));
  std::vector<milliseconds> held;
  for (int attempt = 1; attempt <= 9; ++attempt) {
    // Each attempt has a new address, so no address collects more than one failure and only the
    // count for the account can cause a delay.
    auto d = fx.openPage("10.0.0." + std::to_string(attempt));
    // The name in another case is the same account.
    held.push_back(heldFor(*d, attempt % 2 ? "ann" : "ANN", attempt < 9 ? "guess" : "pw"));
    if (attempt < 9) {
      EXPECT_EQ(bannerText(*d), "用户名或密码无效！") << attempt;
      EXPECT_EQ(bannerHost(*d), "frmLogin") << attempt;
    } else {
      EXPECT_EQ(signedInUser(*d), "ann") << "the right password still signs in, only later";
    }
  }
  // A vector built with a count alone holds that many zero durations.
  EXPECT_EQ(std::vector(held.begin(), held.begin() + 5), std::vector<milliseconds>(5))
      << "five failures are free";
  // Attempts 6 to 9: the delay doubles from one to two seconds and then stays there, so strangers'
  // guesses cannot keep the owner out for long.
  EXPECT_EQ(std::vector(held.begin() + 5, held.end()),
            (std::vector{milliseconds(1000), milliseconds(2000), milliseconds(2000),
                         milliseconds(2000)}));
  auto d = fx.openPage("10.0.1.1");
  // A new wrong guess from a new address waits for nothing, so the success on the 9th attempt has
  // cleared the account's failures.
  EXPECT_EQ(heldFor(*d, "ann", "guess"), milliseconds(0)) << "the sign-in forgave the account";
}

TEST(SignInLimits, AGuesserOnOneAccountFromOneAddressIsHeldBackLongerEachTime) {
  NetdiskFixture fx;
  fx.addUser("ann", store::HashPassword("pw"));
  auto d = fx.openPage("192.0.2.7");
  std::vector<milliseconds> held;
  // Account and address stay the same here, so the two-second bound for an account as a whole does
  // not apply and the delay keeps doubling: 1, 2, 4 and 8 seconds.
  for (int attempt = 1; attempt <= 9; ++attempt) held.push_back(heldFor(*d, "ann", "guess"));
  EXPECT_EQ(std::vector(held.begin(), held.begin() + 5), std::vector<milliseconds>(5));
  EXPECT_EQ(std::vector(held.begin() + 5, held.end()), kPastTheFreeOnes);
}

// Eleven wrong passwords for `user` from `address`, each sent while all those before it still
// wait for their hash, as from eleven pages at once: how long each was held back.
std::vector<milliseconds> burstOfWrongPasswords(NetdiskFixture& fx, const std::string& address,
                                                const std::string& user) {
  std::vector<std::unique_ptr<ui::TestDriver>> pages(11);
  for (auto& page : pages) page = fx.openPage(address);
  std::vector<milliseconds> held(pages.size());
  // Each attempt starts the next from inside its own wait for the hash, so page 0 is the first to
  // start and the last to finish. The last page gets no hook, which ends the recursion. Each page
  // has its own list of delays, so nested attempts do not add to one another.
  std::function<void(std::size_t)> tryFrom = [&](std::size_t i) {
    if (i + 1 < pages.size()) pages[i]->whileAwaiting([&, i] { tryFrom(i + 1); });
    held[i] = heldFor(*pages[i], user, "guess");
  };
  // The outermost call returns only when all eleven attempts are answered, so the references the
  // hooks captured stay valid while they are used.
  tryFrom(0);
  for (auto& page : pages) EXPECT_EQ(bannerText(*page), "用户名或密码无效！");
  return held;
}

TEST(SignInLimits, AttemptsMadeAtOnceCountAsTheyStartNotAsTheirHashesEnd) {
  NetdiskFixture fx;
  fx.addUser("ann", store::HashPassword("pw"));
  auto held = burstOfWrongPasswords(fx, "203.0.113.9", "ann");
  // Five are free, then the delay doubles from 1 to 16 seconds; the next doubling would be 32 and
  // is cut to 30. If failures were counted only once their hashes ended, all eleven would show 0.
  EXPECT_EQ(held, (std::vector<milliseconds>{
                      milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(0),
                      milliseconds(0), milliseconds(1000), milliseconds(2000), milliseconds(4000),
                      milliseconds(8000), milliseconds(16000), milliseconds(30000)}));
}

TEST(SignInLimits, ABurstOnSomeoneElsesNameHardlyHoldsItsOwnerBack) {
  const std::string burstFrom = "203.0.113.9";
  // A browser that has signed in to the account before is not held back, even behind the address
  // of the burst. Any other browser pays at most the two seconds that the account as a whole can
  // cost.
  struct Case {
    const char* owner;
    bool browserSignedInBefore;
    std::string address;
    milliseconds held;
  } cases[] = {
      {"the browser that signed in before", true, "10.0.0.1", milliseconds(0)},
      {"that browser behind the burst's address", true, burstFrom, milliseconds(0)},
      {"a fresh browser on the owner's own address", false, "10.0.0.1", milliseconds(2000)},
  };
  for (const auto& c : cases) {
    NetdiskFixture fx;
    fx.addUser("ann", store::HashPassword("pw"));
    // The same browser object is given to both pages, so that what the first sign-in left in it is
    // there for the second.
    ui::TestBrowser browser = fx.newBrowser();
    if (c.browserSignedInBefore) {
      auto before = fx.openPage("10.0.0.1", browser);
      signIn(*before, "Ann", "pw");
      ASSERT_EQ(signedInUser(*before), "Ann");
      before->click("frmMain.lbLogin");  // signs out: the browser moves on to a fresh key
      ASSERT_TRUE(signedInUser(*before).empty());
    }
    // The burst has to come after the earlier sign-in, because a success clears the failures
    // counted for the account.
    burstOfWrongPasswords(fx, burstFrom, "ann");
    auto page = c.browserSignedInBefore ? fx.openPage(c.address, browser) : fx.openPage(c.address);
    EXPECT_EQ(heldFor(*page, "ann", "pw"), c.held) << c.owner;
    EXPECT_EQ(signedInUser(*page), "ann") << c.owner;
  }
}

TEST(SignInLimits, FailuresFromOneAddressSlowItsAttemptsOnAnyName) {
  NetdiskFixture fx;
  fx.addUser("ann", store::HashPassword("pw"));
  auto d = fx.openPage("192.0.2.7");
  std::vector<milliseconds> held;
  for (int attempt = 1; attempt <= 24; ++attempt) {
    // A new name each time keeps every account at one failure, so the delays can come only from
    // the count for the address. The 24 attempts are the 20 free ones and the four that double
    // from one second.
    held.push_back(heldFor(*d, "made" + std::to_string(attempt), "guess"));
    EXPECT_EQ(bannerText(*d), "用户名或密码无效！") << attempt;
  }
  EXPECT_EQ(std::vector(held.begin(), held.begin() + 20), std::vector<milliseconds>(20))
      << "an office behind one address has twenty free";
  EXPECT_EQ(std::vector(held.begin() + 20, held.end()), kPastTheFreeOnes);
  auto elsewhere = fx.openPage("192.0.2.8");
  EXPECT_EQ(heldFor(*elsewhere, "ann", "pw"), milliseconds(0)) << "other addresses are not held";
  EXPECT_EQ(signedInUser(*elsewhere), "ann");
}

TEST(SignInLimits, AnUnknownNameCostsTheSameArgonCheckAsAWrongPassword) {
  NetdiskFixture fx;
  fx.addUser("ann", store::HashPassword("pw"));
  fx.addUser("old", "clear");  // an older installation's clear value
  auto d = fx.openPage();
  // A known name, an unknown one, one with a trailing blank, another spelling and an account with
  // a clear value each cost exactly one computation, so the time to answer does not tell them
  // apart.
  for (const char* user : {"ann", "nobody", "ann ", "ANN", "old"}) {
    std::uint64_t before = store::argonComputations();
    signIn(*d, user, "guess");
    EXPECT_EQ(bannerText(*d), "用户名或密码无效！") << user;
    EXPECT_EQ(store::argonComputations() - before, 1U) << user;
  }
  std::uint64_t before = store::argonComputations();
  // The wrong guess above left the clear value in place, so this sign-in also replaces it, and the
  // total is still one.
  signIn(*d, "old", "clear");
  EXPECT_EQ(signedInUser(*d), "old");
  EXPECT_EQ(store::argonComputations() - before, 1U) << "the clear value is hashed in its place";
}

// The hashing pool's one thread held by a task of the test; nothing may wait for it.
class BusyHashing {
 public:
  // The task owns what it touches: it may still be inside set_value() when the constructor
  // returns, and may reach its wait only after this object is gone.
  explicit BusyHashing(app::AccountDefences& defences) {
    // The task shares ownership of the promise, so it stays alive until the task has let go of it,
    // even if the constructor has already returned.
    auto running = std::make_shared<std::promise<void>>();
    auto started = running->get_future();
    // A shared_future can be copied into the task and keeps the shared state alive after release_
    // itself is gone.
    std::shared_future<void> released = release_.get_future().share();
    EXPECT_TRUE(defences.hashing.submit([running, released] {
      running->set_value();
      released.wait();
    }));
    // Returns only when the pool's thread is inside the task. Without this wait a test could send
    // its own work while the thread was still free.
    started.wait();
  }
  ~BusyHashing() { release_.set_value(); }

 private:
  std::promise<void> release_;
};

TEST(SignInLimits, AFullHashingQueueIsToldAsTooFrequentNotWaitedFor) {
  NetdiskFixture fx(true, [](app::ServerConfig& c) {
    // One thread and no queue: with the thread held there is room for nothing more, so the next
    // hash is turned away at once.
    c.hashThreads = 1;
    c.hashQueue = 0;
  });
  fx.addUser("ann", store::HashPassword("pw"));
  auto d = fx.openPage();
  // Declared after the fixture and the page, so it is destroyed before them and the thread is let
  // go before the server is taken down.
  BusyHashing busy(fx.serverModule().accountDefences());
  // The password is right, so the refusal can only come from the full pool.
  signIn(*d, "ann", "pw");
  EXPECT_EQ(bannerText(*d), kTooFrequent);
  EXPECT_EQ(bannerHost(*d), "frmLogin");
  EXPECT_TRUE(signedInUser(*d).empty());
  auto other = fx.openPage("10.0.0.2");
  // Registration needs a hash from the same pool, so it gets the same notice, and the last check
  // shows that no account was stored.
  registerAccount(*other, "amy", "pw");
  EXPECT_EQ(bannerText(*other), kTooFrequent);
  EXPECT_EQ(bannerHost(*other), "frmReg");
  EXPECT_EQ(fx.column("SELECT FUser FROM tbUser"), std::vector<std::string>{"ann"});
}

TEST(RegistrationLimits, EachAddressRegistersAtMostItsAllowancePerHour) {
  NetdiskFixture fx(true, [](app::ServerConfig& c) { c.registrationsPerHour = 2; });
  fx.addUser("ann", store::HashPassword("pw"));
  auto d = fx.openPage("198.51.100.1");
  // A taken name comes first: with two allowed, both registrations in the loop succeed only if
  // this refusal was not counted.
  registerAccount(*d, "ann", "pw");
  ASSERT_EQ(bannerText(*d), "该用户名已被他人使用，请更换") << "a refusal uses up nothing";
  for (const char* user : {"amy", "bob"}) {
    registerAccount(*d, user, "pw");
    ASSERT_EQ(bannerText(*d), "注册成功，请登录") << user;
    // A registration that succeeds leaves the sign-in dialog open; it is closed so that the next
    // one starts from the page.
    d->closeDialog("frmLogin");
  }
  registerAccount(*d, "cat", "pw");
  EXPECT_EQ(bannerText(*d), kTooFrequent);
  EXPECT_EQ(bannerHost(*d), "frmReg");
  // The same name that was just refused goes through from another address, so the allowance
  // belongs to the address and not to the name.
  auto neighbour = fx.openPage("198.51.100.2");
  registerAccount(*neighbour, "cat", "pw");
  EXPECT_EQ(bannerText(*neighbour), "注册成功，请登录");
  EXPECT_EQ(fx.column("SELECT FUser FROM tbUser ORDER BY FUser"),
            (std::vector<std::string>{"amy", "ann", "bob", "cat"}));
}

TEST(RegistrationLimits, TheLaterOfTwoRegistrationsOfOneNameIsToldItIsTaken) {
  NetdiskFixture fx;
  auto later = fx.openPage("10.0.0.1");
  auto sooner = fx.openPage("10.0.0.2");
  // The later one has found the name free and waits for its hash when the other one stores it.
  later->whileAwaiting([&] { registerAccount(*sooner, "Ann", "theirs"); });
  registerAccount(*later, "ann", "mine");
  EXPECT_EQ(bannerText(*sooner), "注册成功，请登录");
  EXPECT_EQ(bannerText(*later), "该用户名已被他人使用，请更换");
  EXPECT_EQ(bannerHost(*later), "frmReg");
  // front() is evaluated only when the expectation fails, and then there is an error to show.
  EXPECT_TRUE(later->errors().empty()) << later->errors().front();
  EXPECT_TRUE(later->exists("frmReg")) << "the dialog stays open";
  auto stored = fx.column("SELECT FPSW FROM tbUser");
  ASSERT_EQ(stored.size(), 1U);
  // The password kept is the one from the registration that was stored first; the later one must
  // not overwrite it.
  EXPECT_TRUE(store::CheckPassword("theirs", stored[0]));
}

TEST(RegistrationNames, HiddenCharactersAreRefusedAndOtherNamesStoredAsTyped) {
  struct Case {
    // A std::string with the s suffix keeps what follows a NUL, where a plain C string would end:
    // "0123456789\0tail" has 15 characters, of which a C string would show ten, just within the
    // limit. U+200B has no width and U+202E turns the direction of the text, while the wide blank
    // U+3000 is visible and allowed.
    std::string name;
    bool refused;
  } cases[] = {
      {"ann\0x"s, true},
      {"0123456789\0tail"s, true},  // a NUL must not carry a longer name past
                                    // the limit
      {"ann\u200b", true},
      {"\u202eann", true},
      {" ann  ", false},
      {"张\u3000三", false},
  };
  for (const auto& c : cases) {
    NetdiskFixture fx;
    auto d = fx.openPage();
    registerAccount(*d, c.name, "pw");
    if (c.refused) {
      EXPECT_EQ(bannerText(*d), "用户名不能含有控制字符或不可见字符") << c.name;
      EXPECT_EQ(bannerHost(*d), "frmReg") << c.name;
      // Besides the notice, the store is checked to be empty, so a name cut off at its hidden
      // character would be noticed too.
      EXPECT_TRUE(fx.column("SELECT FUser FROM tbUser").empty()) << c.name;
    } else {
      EXPECT_EQ(bannerText(*d), "注册成功，请登录") << c.name;
      // The exact text is compared, so the blanks before and after " ann  " must have been kept.
      EXPECT_EQ(fx.column("SELECT FUser FROM tbUser"), std::vector<std::string>{c.name});
    }
  }
}

}  // namespace
