#include "dav/CredentialCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace dav {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Form = std::optional<std::string>;

// A cache on a clock the test moves.
struct CacheOnClock {
  explicit CacheOnClock(std::size_t capacity = 8, seconds ttl = minutes(5))
      : cache(capacity, ttl, [this] { return now; }) {}
  std::chrono::steady_clock::time_point now{};
  CredentialCache cache;
};

const std::string kForm = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA";

TEST(CredentialCacheTest, FindsOnlyTheNameAndPasswordRemembered) {
  CacheOnClock c;
  EXPECT_EQ(c.cache.find("Alice", "secret", kForm), std::nullopt);
  c.cache.remember("alice", "secret", "Alice", kForm);
  EXPECT_EQ(c.cache.find("alice", "secret", kForm), "Alice");
  // The name by the store's rule (the full case fold), the password byte for byte.
  EXPECT_EQ(c.cache.find("ALICE", "secret", kForm), "Alice");
  EXPECT_EQ(c.cache.find("alice", "Secret", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("alice", "secret ", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("alicé", "secret", kForm), std::nullopt);
  c.cache.remember("straße", "pw", "Straße", kForm);
  EXPECT_EQ(c.cache.find("STRASSE", "pw", kForm), "Straße");
  EXPECT_EQ(c.cache.size(), 2u);
}

TEST(CredentialCacheTest, AnEntryLivesItsTimeToLiveHoweverOftenFound) {
  CacheOnClock c(8, seconds(60));
  c.cache.remember("alice", "secret", "alice", kForm);
  c.now += seconds(59);
  EXPECT_EQ(c.cache.find("alice", "secret", kForm), "alice");
  c.now += seconds(1);
  EXPECT_EQ(c.cache.find("alice", "secret", kForm), std::nullopt);
  EXPECT_EQ(c.cache.size(), 0u);
  // Remembered again after the caller's check, it lives a time to live from then.
  c.cache.remember("alice", "secret", "alice", kForm);
  c.now += seconds(59);
  EXPECT_EQ(c.cache.find("alice", "secret", kForm), "alice");
}

TEST(CredentialCacheTest, AChangedOrMissingStoredFormDropsTheEntry) {
  CacheOnClock c;
  c.cache.remember("alice", "secret", "alice", kForm);
  c.cache.remember("bob", "pw", "bob", kForm);
  // Another process changed Alice's password: her row holds another form now.
  EXPECT_EQ(c.cache.find("alice", "secret", kForm + "x"), std::nullopt);
  EXPECT_EQ(c.cache.find("alice", "secret", kForm), std::nullopt) << "the entry must be gone";
  // Bob's account was deleted: no row.
  EXPECT_EQ(c.cache.find("bob", "pw", std::nullopt), std::nullopt);
  EXPECT_EQ(c.cache.find("bob", "pw", kForm), std::nullopt);
  EXPECT_EQ(c.cache.size(), 0u);
}

TEST(CredentialCacheTest, FindRecentAnswersWithoutTheRowForAtMostTheRecheckInterval) {
  CacheOnClock c(8, seconds(60));
  const auto recheck = CredentialCache::kRecheckInterval;
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), std::nullopt);
  c.cache.remember("alice", "secret", "Alice", kForm);
  EXPECT_EQ(c.cache.findRecent("ALICE", "secret"), "Alice");
  EXPECT_EQ(c.cache.findRecent("alice", "Secret"), std::nullopt);
  c.now += recheck - std::chrono::milliseconds(1);
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), "Alice") << "found again, still unchecked";
  c.now += std::chrono::milliseconds(1);
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), std::nullopt) << "due to be compared";
  // Compared with an unchanged row, it is recent again from then.
  EXPECT_EQ(c.cache.find("alice", "secret", kForm), "Alice");
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), "Alice");
  // A password changed by another process ends it at the next comparison.
  c.now += recheck;
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), std::nullopt);
  EXPECT_EQ(c.cache.find("alice", "secret", kForm + "x"), std::nullopt);
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), std::nullopt);
  // Never past the time to live, however recently compared.
  c.cache.remember("alice", "secret", "Alice", kForm);
  c.now += seconds(59) + std::chrono::milliseconds(500);
  EXPECT_EQ(c.cache.find("alice", "secret", kForm), "Alice");
  c.now += std::chrono::milliseconds(500);
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), std::nullopt);
  // Nor after forget().
  c.cache.remember("alice", "secret", "Alice", kForm);
  c.cache.forget("alice");
  EXPECT_EQ(c.cache.findRecent("alice", "secret"), std::nullopt);
}

TEST(CredentialCacheTest, ForgetDropsEveryEntryOfTheAccountByTheStoreRule) {
  CacheOnClock c;
  c.cache.remember("alice", "one", "Alice", kForm);
  c.cache.remember("ALICE", "two", "Alice", kForm);
  c.cache.remember("bob", "one", "bob", kForm);
  c.cache.forget("aLiCe");
  EXPECT_EQ(c.cache.find("alice", "one", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("alice", "two", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("bob", "one", kForm), "bob");
}

TEST(CredentialCacheTest, EvictsTheLeastRecentlyUsedPastItsCapacity) {
  CacheOnClock c(3);
  c.cache.remember("a", "pw", "a", kForm);
  c.cache.remember("b", "pw", "b", kForm);
  c.cache.remember("c", "pw", "c", kForm);
  ASSERT_EQ(c.cache.find("a", "pw", kForm), "a");  // now b is the least recently used
  c.cache.remember("d", "pw", "d", kForm);
  EXPECT_EQ(c.cache.size(), 3u);
  EXPECT_EQ(c.cache.find("b", "pw", kForm), std::nullopt);
  c.cache.remember("c", "pw", "c", kForm);  // remembered again: the most recent, still once
  c.cache.remember("e", "pw", "e", kForm);  // a goes
  EXPECT_EQ(c.cache.size(), 3u);
  EXPECT_EQ(c.cache.find("a", "pw", kForm), std::nullopt);
  for (const char* kept : {"c", "d", "e"}) EXPECT_EQ(c.cache.find(kept, "pw", kForm), kept);
}

TEST(CredentialCacheTest, NamesAndPasswordsThatJoinAlikeStayApart) {
  CacheOnClock c;
  c.cache.remember("a:b", "c", "a:b", kForm);
  EXPECT_EQ(c.cache.find("a", "b:c", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("a:", "bc", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("a:bc", "", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("", "a:bc", kForm), std::nullopt);
  c.cache.remember("ab", "", "ab", kForm);
  EXPECT_EQ(c.cache.find("a", "b", kForm), std::nullopt);
  EXPECT_EQ(c.cache.find("a:b", "c", kForm), "a:b");
}

TEST(CredentialCacheTest, HoldsNoPasswordNorAClearStoredForm) {
  const std::string password = "correct horse battery staple";
  CacheOnClock c;
  c.cache.remember("alice", password, "alice", kForm);
  // An older installation's account keeps its password in clear as its stored form.
  c.cache.remember("bob", password, "bob", password);
  EXPECT_EQ(c.cache.find("bob", password, password), "bob");
  const std::string held = c.cache.heldBytesForTest();
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held.find(password), std::string::npos);
  EXPECT_EQ(held.find(password.substr(0, 8)), std::string::npos);
  EXPECT_EQ(held.find(kForm.substr(30)), std::string::npos);
}

TEST(CredentialCacheTest, KeysDifferBetweenCaches) {
  // Each cache hashes under a key of its own: what one holds tells nothing of another's.
  CacheOnClock first, second;
  first.cache.remember("alice", "secret", "alice", kForm);
  second.cache.remember("alice", "secret", "alice", kForm);
  EXPECT_NE(first.cache.heldBytesForTest(), second.cache.heldBytesForTest());
}

TEST(CredentialCacheTest, ServesSeveralThreadsAtOnce) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 2000;
  CredentialCache cache(16, minutes(5));
  std::atomic<int> wrongAccounts{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string name = "user" + std::to_string((t + i) % 24);
        if (const auto account = cache.find(name, "pw", kForm)) {
          if (*account != name) ++wrongAccounts;
        } else {
          cache.remember(name, "pw", name, kForm);
        }
        if (i % 500 == 0) cache.forget(name);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrongAccounts.load(), 0);
  EXPECT_LE(cache.size(), 16u);
}

}  // namespace
}  // namespace dav
