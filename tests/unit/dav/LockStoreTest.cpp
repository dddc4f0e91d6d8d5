// The locks in the store, on each store: which locks stand in a new one's way, their tokens,
// refresh, unlock and expiry, and grants from two servers at once.
#include "dav/LockStore.h"

#include "DavStoreTest.h"

#include <latch>
#include <thread>

namespace dav {
namespace {

using namespace std::chrono_literals;

// Expiry is tested by passing a time relative to this one, never by waiting.
const LockClock kNow{std::chrono::seconds(1'800'000'000)};

// "urn:uuid:" and RFC 4122's form of a random (version 4) UUID in lower-case hex.
bool isVersion4Uuid(std::string_view token) {
  constexpr std::string_view kPrefix = "urn:uuid:";
  if (!token.starts_with(kPrefix)) return false;
  const auto uuid = token.substr(kPrefix.size());
  // 'x' stands for a hex digit and 'v' for one of 8, 9, a or b, the variant digit; the 4 and the
  // dashes must appear as they are.
  const std::string_view form = "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";
  // The lengths must be equal before the loop, which indexes both strings with the same i.
  if (uuid.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = uuid[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    const bool fits = form[i] == 'x'   ? hex
                      : form[i] == 'v' ? std::string_view("89ab").find(c) != std::string_view::npos
                                       : c == form[i];
    if (!fits) return false;
  }
  return true;
}

class LockStoreTest : public DavStoreTest {
 protected:
  // The result holds either the lock or the conflicts that kept it from being granted. Each lock
  // lasts 600 seconds from `now`.
  LockGrant grant(const char* root, bool infinity, LockScope scope, const char* account = "ann",
                  LockClock now = kNow) {
    return locks().grant(root, infinity, scope, "<D:href>ann</D:href>", account, 600s, now);
  }
  // For locks that a test takes as given: a refusal is reported with its root, and the empty token
  // returned then keeps the test running without touching a missing value.
  std::string granted(const char* root, bool infinity, LockScope scope,
                      const char* account = "ann") {
    auto result = grant(root, infinity, scope, account);
    EXPECT_TRUE(result.lock) << root;
    return result.lock ? result.lock->token : std::string();
  }
  static std::vector<std::string> rootsOf(const std::vector<StoredLock>& locks) {
    std::vector<std::string> roots;
    roots.reserve(locks.size());
    for (const auto& lock : locks) roots.push_back(lock.root);
    return roots;
  }
  // Counts the rows themselves, whatever their expiry, so it shows whether expired locks were
  // really removed and refused ones never written.
  std::int64_t rowCount() {
    return database_->query("SELECT count(*) FROM tbDavLock").rows.at(0).at(0).asInt();
  }
  // Each call puts a new LockStore over the connection, so a lock found by a later call was read
  // from the database. The reference does not outlive the next call.
  LockStore& locks() { return store_.emplace(*database_); }

  std::optional<LockStore> store_;
};

constexpr auto kExclusive = LockScope::Exclusive;
constexpr auto kShared = LockScope::Shared;

TEST_P(LockStoreTest, ALockIsRefusedBesideAnotherOnItsRootAboveItOrBelowIt) {
  struct Asked {
    const char* root;
    LockScope scope;
    bool infinity;
  };
  struct Case {
    Asked held;
    Asked asked;
    bool granted;
  };
  // Two locks can clash only if one covers the other's root, and then only if either is exclusive.
  // A depth-0 lock on a leaves a/b free. Paths compare by folded letters, so Straße covers
  // STRASSE/x/y, and by whole segments, so a and ab are strangers. The empty root with depth
  // infinity covers everything.
  const Case cases[] = {
      {{"/我的文件/a", kExclusive, false}, {"/我的文件/a", kExclusive, false}, false},
      {{"/我的文件/a", kShared, false}, {"/我的文件/a", kShared, false}, true},
      {{"/我的文件/a", kShared, false}, {"/我的文件/a", kExclusive, false}, false},
      {{"/我的文件/a", kExclusive, false}, {"/我的文件/a", kShared, false}, false},
      {{"/我的文件/Straße", kExclusive, true}, {"/我的文件/STRASSE/x/y", kShared, false}, false},
      {{"/我的文件/a", kExclusive, false}, {"/我的文件/a/b", kExclusive, false}, true},
      {{"/我的文件/a/b/c", kExclusive, false}, {"/我的文件/a", kExclusive, true}, false},
      {{"/我的文件/a/b/c", kShared, false}, {"/我的文件/A", kShared, true}, true},
      {{"/我的文件/a/b/c", kExclusive, false}, {"/我的文件/a", kExclusive, false}, true},
      {{"/我的文件/ab", kExclusive, true}, {"/我的文件/a", kExclusive, true}, true},
      {{"/我的文件/a", kExclusive, true}, {"/我的文件/ab", kExclusive, false}, true},
      {{"/我的文件/a", kShared, true}, {"/我的文件/a/b", kShared, true}, true},
      {{"", kShared, true}, {"/公共资源/x", kExclusive, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held.root) + " then " + c.asked.root);
    // Clears the locks of the previous case, since the empty path has everything below it.
    locks().removeAt("", "ann");
    granted(c.held.root, c.held.infinity, c.held.scope);
    // The holder's own second lock is in the way as another account's is.
    const auto result = grant(c.asked.root, c.asked.infinity, c.asked.scope, "ANN");
    EXPECT_EQ(result.lock.has_value(), c.granted);
    // A refusal names the lock in the way by its root as it was first written, and leaves no row
    // of its own behind.
    EXPECT_EQ(rootsOf(result.conflicts),
              c.granted ? std::vector<std::string>{} : std::vector<std::string>{c.held.root});
    EXPECT_EQ(rowCount(), c.granted ? 2 : 1);
  }
}

TEST_P(LockStoreTest, LocksAreFoundByTheirScopeUntilTheyExpire) {
  // Three locks for the lookups below: a folder with depth infinity, a file in it with depth 0,
  // and a sibling whose name merely begins with the folder's. The spellings differ in case on
  // purpose.
  const auto folder = granted("/我的文件/文档/Plans", true, kShared);
  const auto file = granted("/我的文件/文档/plans/a.txt", false, kShared);
  const auto other = granted("/我的文件/文档/plansB", false, kExclusive, "Ann");
  EXPECT_NE(folder, file);
  EXPECT_TRUE(isVersion4Uuid(folder)) << folder;

  // Covering looks upwards: the path's own locks and those of depth infinity above it, outermost
  // first. For plans/b/c only the folder's lock remains, and for the parent of plans there is
  // none.
  EXPECT_EQ(rootsOf(locks().locksCovering("/我的文件/文档/PLANS/a.txt", "ann", kNow)),
            (std::vector<std::string>{"/我的文件/文档/Plans", "/我的文件/文档/plans/a.txt"}));
  EXPECT_EQ(rootsOf(locks().locksCovering("/我的文件/文档/plans/b/c", "ann", kNow)),
            (std::vector<std::string>{"/我的文件/文档/Plans"}));
  EXPECT_TRUE(locks().locksCovering("/我的文件/文档", "ann", kNow).empty());
  EXPECT_EQ(rootsOf(locks().locksBelow("/我的文件/文档", "ann", kNow)),
            (std::vector<std::string>{"/我的文件/文档/Plans", "/我的文件/文档/plans/a.txt",
                                      "/我的文件/文档/plansB"}));
  // Looking below leaves out the path itself, so the lock on Plans is missing here, and so is that
  // on plansB, which only shares the first letters.
  EXPECT_EQ(rootsOf(locks().locksBelow("/我的文件/文档/plans", "ann", kNow)),
            (std::vector<std::string>{"/我的文件/文档/plans/a.txt"}));

  const auto kept = locks().lockOf(other, kNow).value();
  // Root and account come back as they were written, "plansB" and "Ann", although lookups ignore
  // case.
  EXPECT_EQ(kept, (StoredLock{.token = other,
                              .root = "/我的文件/文档/plansB",
                              .account = "Ann",
                              .scope = kExclusive,
                              .depthInfinity = false,
                              .ownerXml = "<D:href>ann</D:href>",
                              .expires = kNow + 600s}));
  // The timeout shown to a client is what remains: 600 seconds granted less the 100 that have
  // passed.
  const auto active = activeLock(kept, kNow + 100s);
  EXPECT_EQ(active.timeout, 500s);
  EXPECT_EQ(active.root, (DavPath{.segments = {"我的文件", "文档", "plansB"}}));
  EXPECT_EQ(lockPath(active.root), kept.root);

  // Expired, a lock is neither found nor in the way, and the next grant removes it.
  const auto later = kNow + 601s;
  EXPECT_FALSE(locks().lockOf(other, later));
  EXPECT_TRUE(locks().locksBelow("", "ann", later).empty());
  EXPECT_TRUE(grant("/我的文件/文档/plansB", false, kExclusive, "ann", later).lock);
  // Three expired rows were there before this grant. It removes them all, not just the one on its
  // own path, and leaves only its own.
  EXPECT_EQ(rowCount(), 1);
}

// Below 我的文件 each account names its own entries: the same path is another resource.
TEST_P(LockStoreTest, ALockBelowTheOwnFolderIsTheAccountsAlone) {
  // Both locks are exclusive and their paths are equal but for case, yet both are granted, because
  // the paths belong to different accounts.
  const auto anns = granted("/我的文件/文档/a.txt", true, kExclusive, "ann");
  const auto bobs = granted("/我的文件/文档/A.TXT", true, kExclusive, "bob");
  EXPECT_EQ(locks().locksCovering("/我的文件/文档/a.txt", "ANN", kNow).at(0).token, anns);
  EXPECT_EQ(locks().locksBelow("/我的文件", "bob", kNow).at(0).token, bobs);
  EXPECT_EQ(locks().locksBelow("/我的文件", "bob", kNow).size(), 1U);
  EXPECT_FALSE(locks().refresh(anns, "/我的文件/文档/a.txt", "bob", 60s, kNow));
  // For Bob this path is his own file, on which Ann's token is no lock at all, so the answer is
  // NoSuchLock and not NotOwner.
  EXPECT_EQ(locks().unlock(anns, "/我的文件/文档/a.txt", "bob", kNow), UnlockOutcome::NoSuchLock);
  // Removes Bob's lock alone; Ann's on the same path is still there afterwards.
  EXPECT_EQ(locks().removeAt("/我的文件/文档", "bob"), 1);
  EXPECT_EQ(locks().lockOf(anns, kNow).value().account, "ann");

  // Elsewhere a path is the same for everyone: a lock there is in every account's way.
  const auto shared = granted("/公共资源/文档/ann/a.txt", false, kExclusive, "ann");
  // Bob asks for a shared lock with depth infinity above Ann's file, and her exclusive lock below
  // refuses it, although it belongs to another account.
  EXPECT_EQ(rootsOf(grant("/公共资源/文档", true, kShared, "bob").conflicts),
            (std::vector<std::string>{"/公共资源/文档/ann/a.txt"}));
  EXPECT_EQ(locks().locksCovering("/公共资源/文档/ANN/a.txt", "bob", kNow).at(0).token, shared);
}

TEST_P(LockStoreTest, OnlyTheAccountThatTookALockRefreshesOrRemovesIt) {
  const auto token = granted("/公共资源/文档/ann", true, kExclusive);
  // A refresh may name a member of the locked collection.
  EXPECT_FALSE(locks().refresh(token, "/公共资源/文档/ann/a", "bob", 900s, kNow + 10s));
  // The path must be covered by the lock: the parent of its root is not, even for the lock's own
  // account.
  EXPECT_FALSE(locks().refresh(token, "/公共资源/文档", "ann", 900s, kNow + 10s));
  EXPECT_FALSE(locks().refresh("urn:uuid:other", "/公共资源/文档/ann", "ann", 900s, kNow));
  const auto refreshed = locks().refresh(token, "/公共资源/文档/ANN/a", "Ann", 900s, kNow + 10s);
  ASSERT_TRUE(refreshed);
  // The new term counts from the refresh, 10 + 900 = 910 seconds, and is not added to the 600
  // granted at first.
  EXPECT_EQ(refreshed->expires, kNow + 910s);
  EXPECT_EQ(locks().lockOf(token, kNow).value().expires, kNow + 910s);
  // A lock is over at the very second it expires, not one later.
  EXPECT_FALSE(locks().refresh(token, "/公共资源/文档/ann", "ann", 900s, kNow + 910s)) << "expired";

  EXPECT_EQ(locks().unlock("urn:uuid:other", "/公共资源/文档/ann", "ann", kNow),
            UnlockOutcome::NoSuchLock);
  // An unknown token and a path that the lock does not cover give the same answer. NotOwner is
  // kept for a token that does lock the path but was taken by another account.
  EXPECT_EQ(locks().unlock(token, "/公共资源/音乐", "ann", kNow), UnlockOutcome::NoSuchLock);
  EXPECT_EQ(locks().unlock(token, "/公共资源/文档/ann/a", "bob", kNow), UnlockOutcome::NotOwner);
  EXPECT_EQ(locks().unlock(token, "/公共资源/文档/ann/a", "ANN", kNow), UnlockOutcome::Unlocked);
  EXPECT_FALSE(locks().lockOf(token, kNow));
  EXPECT_EQ(locks().unlock(token, "/公共资源/文档/ann", "ann", kNow), UnlockOutcome::NoSuchLock);
}

TEST_P(LockStoreTest, RemovingAPathTakesTheLocksRootedAtOrBelowIt) {
  granted("/我的文件/文档/Plans", false, kExclusive);
  granted("/我的文件/文档/plans/a/b", false, kExclusive);
  granted("/我的文件/文档/plansB", false, kExclusive);
  granted("/我的文件/文档", false, kExclusive);
  // Takes the lock on Plans itself, whatever its depth, and the one two levels below. The parent's
  // lock and that on plansB stay.
  EXPECT_EQ(locks().removeAt("/我的文件/文档/PLANS", "ann"), 2);
  EXPECT_EQ(rootsOf(locks().locksBelow("", "ann", kNow)),
            (std::vector<std::string>{"/我的文件/文档", "/我的文件/文档/plansB"}));
}

// Two servers on one database, each granting on its own connection at the same moment: one
// takes a collection with depth infinity, the other a file inside it. They touch different
// rows, so only the grants' own serialising keeps the second from missing the first.
TEST_P(LockStoreTest, TwoServersGrantingAtOnceCannotBothWin) {
  // A race may go unnoticed in a single try, so it is run many times.
  constexpr int kRounds = 40;
  // Each thread needs a connection of its own; sharing one would serialise the grants before the
  // store has to.
  auto first = connect();
  auto second = connect();
  int bothWon = 0;
  int noneWon = 0;
  for (int round = 0; round < kRounds; ++round) {
    // A new folder each round keeps the locks won in earlier rounds out of the way.
    const std::string folder = "/我的文件/文档/r" + std::to_string(round);
    const std::string file = folder + "/a.txt";
    // Holds back both threads until the two are ready, so that the grants overlap as closely as
    // possible.
    std::latch start(2);
    // Each thread writes only its own flag, and both are read after the joins, so they need no
    // lock.
    bool firstWon = false;
    bool secondWon = false;
    auto run = [&](store::Database& database, const std::string& root, bool infinity, bool& won) {
      LockStore store(database);
      start.arrive_and_wait();
      won = store.grant(root, infinity, kExclusive, "", "ann", 600s, kNow).lock.has_value();
    };
    // std::thread copies its arguments, so the connection and the flag must be wrapped in std::ref
    // to reach the thread as the originals.
    std::thread a(run, std::ref(*first), folder, true, std::ref(firstWon));
    std::thread b(run, std::ref(*second), file, false, std::ref(secondWon));
    a.join();
    b.join();
    // A true condition adds one. Neither case may occur: two winners would be a missed conflict,
    // and no winner would mean that the grants refused each other or that waiting ended in
    // failure.
    bothWon += firstWon && secondWon;
    noneWon += !firstWon && !secondWon;
  }
  EXPECT_EQ(bothWon, 0);
  EXPECT_EQ(noneWon, 0);
  // Exactly one lock was written in each round, which confirms the flags from the database itself.
  EXPECT_EQ(rowCount(), kRounds);
}

INSTANTIATE_TEST_SUITE_P(BothStores, LockStoreTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace dav
