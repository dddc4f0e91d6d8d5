// The browser key moves at sign-in and sign-out: a key that a page of another site planted in
// the browser beforehand never reaches the files of whoever signs in with it, while every page
// of that browser goes on working with the key it is handed.
#include "NetdiskServer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::event;
using testing_support::HttpClient;
using testing_support::HttpReply;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::postEvents;
namespace fs = std::filesystem;

const std::string kPlantedCookie = "nd_browser=0123456789abcdef0123456789abcdef";
const std::string kTarget = "/files/doc/20240101000000000.txt";

HttpReply fetch(HttpClient& by, const std::string& cookie) {
  return by.get(kTarget, {{"Cookie", cookie}});
}

// The server with ann's unshared diary.
struct Diary {
  NetdiskServer server;
  Diary() {
    auto& fixture = server.fixture();
    fixture.addUser("ann", "secret");
    fs::create_directories(fixture.root() / "files" / "doc");
    std::ofstream(fixture.root() / "files" / "doc" / "20240101000000000.txt") << "diary";
    fixture.addEntry({.title = "diary.txt",
                      .resName = "20240101000000000.txt",
                      .shared = false,
                      .owner = "ann"});
  }
};

TEST(BrowserKeyHttp, APlantedKeyDoesNotReachTheFilesOfWhoeverSignsInWithIt) {
  Diary diary;
  NetdiskServer& server = diary.server;
  HttpClient victim(server.port()), attacker(server.port());
  NetdiskPage attackersPage = server.open(attacker, kPlantedCookie);
  NetdiskPage page = server.open(victim, kPlantedCookie);
  server.signIn(victim, page, "ann", "secret");
  ASSERT_NE(page.cookie, kPlantedCookie) << "signing in hands the browser a new key";

  EXPECT_EQ(fetch(attacker, kPlantedCookie).status, 404);
  server.post(attacker, attackersPage, "[]");
  EXPECT_EQ(fetch(attacker, kPlantedCookie).status, 404) << "nor through a page of its own";
  auto mine = fetch(victim, page.cookie);
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body, "diary");

  NetdiskPage oldKeyOnly = page;
  oldKeyOnly.cookie = kPlantedCookie;
  EXPECT_THROW(server.post(attacker, oldKeyOnly, "[]"), std::runtime_error)
      << "the signed-in session no longer answers to the old key";
}

// A page on another port of the host can plant the cookie for a longer path, which the browser
// then sends ahead of its own: the page, its uploads and its owner's files go on working.
TEST(BrowserKeyHttp, AKeyPlantedForALongerPathDoesNotLockTheBrowserOut) {
  Diary diary;
  NetdiskServer& server = diary.server;
  HttpClient client(server.port());
  NetdiskPage page = server.open(client);
  server.signIn(client, page, "ann", "secret");
  const std::string own = page.cookie;
  page.cookie = kPlantedCookie + "; " + own;

  const std::uint64_t seq = page.nextSeq;
  EXPECT_EQ(server.post(client, page, "[]").value("seq", 0U), seq);
  EXPECT_NO_THROW(server.upload(client, page, "notes.txt", "notes"));
  auto mine = fetch(client, page.cookie);
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body, "diary");
  EXPECT_EQ(fetch(client, kPlantedCookie + "; " + kPlantedCookie).status, 404);
}

TEST(BrowserKeyHttp, TheBrowsersOtherPagesFollowTheKeyItIsHanded) {
  Diary diary;
  NetdiskServer& server = diary.server;
  HttpClient client(server.port());
  NetdiskPage first = server.open(client);
  NetdiskPage second = server.open(client, first.cookie);
  const std::string before = first.cookie;
  server.signIn(client, first, "ann", "secret");
  ASSERT_NE(first.cookie, before);

  second.cookie = first.cookie;  // the browser sends its one cookie for every page
  EXPECT_EQ(server.post(client, second, "[]").value("seq", 0U), 1U);
  NetdiskPage third = server.open(client, first.cookie);
  EXPECT_EQ(server.post(client, third, "[]").value("seq", 0U), 1U);
  EXPECT_EQ(fetch(client, first.cookie).status, 200);

  // Signing in again in the second page moves the browser on once more; the first follows.
  server.signIn(client, second, "ann", "secret");
  ASSERT_NE(second.cookie, first.cookie);
  first.cookie = second.cookie;
  EXPECT_EQ(server.post(client, first, "[]").value("seq", 0U), 3U);
  EXPECT_EQ(fetch(client, second.cookie).status, 200);
}

TEST(BrowserKeyHttp, SigningOutHandsANewKeyAndTheOldOneFetchesNothing) {
  Diary diary;
  NetdiskServer& server = diary.server;
  HttpClient client(server.port());
  NetdiskPage page = server.open(client);
  server.signIn(client, page, "ann", "secret");
  const std::string signedIn = page.cookie;
  ASSERT_EQ(fetch(client, signedIn).status, 200);

  server.post(client, page, "[" + event("click", page.id("lbLogin")) + "]");
  EXPECT_NE(page.cookie, signedIn);
  EXPECT_EQ(fetch(client, signedIn).status, 404);
  EXPECT_EQ(fetch(client, page.cookie).status, 404);
  server.signIn(client, page, "ann", "secret");
  EXPECT_EQ(fetch(client, page.cookie).status, 200);
  EXPECT_EQ(fetch(client, signedIn).status, 404) << "a key once left behind stays behind";
}

// The answer that moves the key may be lost on the way; the browser then sends the same request
// again with the key it still has. That repeat, and only that, is answered under the old key:
// with the same answer and the new key once more.
TEST(BrowserKeyHttp, TheRepeatOfARequestWhoseAnswerMovedTheKeyGetsTheNewKeyAgain) {
  Diary diary;
  NetdiskServer& server = diary.server;
  HttpClient client(server.port());
  NetdiskPage page = server.open(client);
  auto dialog = server.post(client, page, "[" + event("click", page.id("lbLogin")) + "]");
  auto text = [](const std::string& value) { return ",\"text\":" + ui::Json(value).dump(); };
  const std::string signIn =
      "[" + event("change", testing_support::componentId(dialog, "edUser"), text("ann")) + "," +
      event("change", testing_support::componentId(dialog, "edPSW"), text("secret")) + "," +
      event("click", testing_support::componentId(dialog, "lbLogin")) + "]";
  const std::string signOut = "[" + event("click", page.id("lbLogin")) + "]";

  for (const std::string& events : {signIn, signOut}) {
    SCOPED_TRACE(events == signIn ? "signing in" : "signing out");
    const std::uint64_t seq = page.nextSeq++;
    const HttpReply lost = postEvents(client, page, seq, events);
    ASSERT_EQ(lost.status, 200) << lost.body;
    ASSERT_EQ(lost.setCookies.size(), 1U) << "the answer moves the key";

    NetdiskPage other = page;
    other.nextSeq = seq + 1;
    EXPECT_EQ(postEvents(client, other, seq + 1, "[]").status, 403)
        << "a later request under the old key";
    const HttpReply repeat = postEvents(client, page, seq, events);
    ASSERT_EQ(repeat.status, 200) << repeat.body;
    EXPECT_EQ(repeat.body, lost.body);
    EXPECT_EQ(repeat.setCookies, lost.setCookies) << "the new key once more";

    const std::string oldCookie = page.cookie;
    page.cookie = testing_support::keepCookies(page.cookie, repeat.setCookies);
    server.post(client, page, "[]");
    other.cookie = oldCookie;
    EXPECT_EQ(postEvents(client, other, seq, events).status, 403)
        << "once the browser has gone on with the new key, the old one answers nothing";
  }
  EXPECT_EQ(fetch(client, page.cookie).status, 404) << "signed out";
}

}  // namespace
