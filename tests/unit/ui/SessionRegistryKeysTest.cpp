// What one browser's keys reach in the registry: the sessions that hold them as their own or as
// the successor they were offered, however the keys move as sessions sign in and pages follow,
// while downloads ask from other threads.
#include "ToolkitServer.h"
#include "ToolkitTestApp.h"

#include "ui/session/ApplicationPage.h"
#include "ui/session/SessionRegistry.h"

#include <gtest/gtest.h>
#include <boost/asio/thread_pool.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::componentId;
using ui::BrowserKey;
using ui::Event;
using ui::SessionRunner;
using Names = std::vector<std::string>;

// What the sessions of browser `b` sign in as begin with this.
std::string namePrefix(int b) {
  std::string prefix = "u";
  prefix += std::to_string(b);
  prefix += '-';
  return prefix;
}

class SessionRegistryKeysTest : public testing::Test {
 protected:
  SessionRegistryKeysTest()
      : scratch_(std::filesystem::temp_directory_path() /
                 ("nd-registry-keys-" + std::to_string(::getpid()))),
        app_(scratch_),
        registry_(std::make_unique<ui::SessionRegistry>(app_, workers_.get_executor(),
                                                        workers_.get_executor())) {
    const auto startedAt =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    ops_ =
        testing_support::bootData(ui::ApplicationPage(app_).page("s", startedAt, {}).html)["ops"];
  }
  ~SessionRegistryKeysTest() override {
    registry_->endAll();
    workers_.join();
    registry_.reset();
    std::filesystem::remove_all(scratch_);
  }

  // The session of a page loaded with `key`, built and started: it is signed in as "tester".
  std::shared_ptr<SessionRunner> open(const BrowserKey& key) {
    auto page = registry_->create(key, "127.0.0.1");
    if (!page) throw std::runtime_error("no room for a session");
    auto runner = registry_->find(page->id);
    post(*runner, 1, {});
    return runner;
  }
  // Runs one request and waits for its answer; returns the key that the answer hands out.
  static std::optional<BrowserKey> post(SessionRunner& runner, std::uint64_t seq,
                                        std::vector<Event> events) {
    std::promise<SessionRunner::Reply> reply;
    runner.post(seq, std::move(events), [&reply](SessionRunner::Reply r) { reply.set_value(r); });
    return reply.get_future().get().browserKey;
  }
  std::optional<BrowserKey> signIn(SessionRunner& runner, std::uint64_t seq,
                                   const std::string& name) const {
    return post(runner, seq,
                {Event{.type = "change", .id = componentId(ops_, "edName"), .text = name},
                 Event{.type = "click", .id = componentId(ops_, "btnSignIn")}});
  }
  Names namesOf(const std::vector<BrowserKey>& keys) const {
    Names names = registry_->identitiesOf(keys);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path scratch_;
  testing_support::ToolkitTestApp app_;
  boost::asio::thread_pool workers_{4};
  std::unique_ptr<ui::SessionRegistry> registry_;
  ui::Json ops_;
};

TEST_F(SessionRegistryKeysTest, ABrowsersKeysReachItsSessionsAsTheyMoveAndFollow) {
  const BrowserKey browser = SessionRunner::newBrowserKey();
  auto first = open(browser);
  auto second = open(browser);
  auto stranger = open(SessionRunner::newBrowserKey());
  const auto silent = registry_->create(browser, "127.0.0.1");
  ASSERT_TRUE(silent);
  EXPECT_EQ(namesOf({browser}), (Names{"tester", "tester"})) << "a silent page counts once built";

  const std::optional<BrowserKey> fresh = signIn(*first, 2, "ann");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(namesOf({*fresh}), (Names{"ann", "tester"})) << "the other page has it as successor";
  EXPECT_EQ(namesOf({browser}), Names{"tester"}) << "the signed-in session left the old key";
  EXPECT_EQ(namesOf({browser, *fresh, browser}), (Names{"ann", "tester"})) << "each session once";

  auto built = registry_->find(silent->id);
  post(*built, 1, {});
  EXPECT_EQ(namesOf({*fresh}), (Names{"ann", "tester", "tester"}))
      << "the silent page was offered the fresh key too";
  EXPECT_TRUE(second->acceptsKey(*fresh));
  EXPECT_TRUE(built->acceptsKey(*fresh));
  EXPECT_EQ(namesOf({browser}), Names{}) << "every page has moved on";

  registry_->end(first->id());
  EXPECT_EQ(registry_->keyIndexSize(), 3U) << "the key of each session left, none of the others";
  EXPECT_EQ(namesOf({*fresh}), (Names{"tester", "tester"}));
  EXPECT_FALSE(stranger->acceptsKey(*fresh));
  EXPECT_EQ(namesOf({SessionRunner::newBrowserKey()}), Names{});
}

// Browsers sign in and out on their own threads, a second page of each following every move,
// while downloads ask for the browsers' keys: each browser gets exactly its own names, and no
// download ever sees another browser's.
TEST_F(SessionRegistryKeysTest, SignInsAndDownloadsOnManyThreadsSeeExactlyTheirBrowsersNames) {
  constexpr int kBrowsers = 4;
  constexpr int kRounds = 25;
  constexpr int kDownloads = 2;
  struct Slot {
    std::mutex mutex;
    std::optional<BrowserKey> key;
  };
  std::array<Slot, kBrowsers> slots;
  std::atomic<bool> signingIn = true;
  std::atomic<int> seenOfOthers = 0;
  std::atomic<int> lookups = 0;

  std::vector<std::thread> downloads;
  downloads.reserve(kDownloads);
  for (int d = 0; d < kDownloads; ++d) {
    downloads.emplace_back([&] {
      while (signingIn) {
        for (int b = 0; b < kBrowsers; ++b) {
          std::optional<BrowserKey> key;
          {
            std::lock_guard lock(slots[b].mutex);
            key = slots[b].key;
          }
          if (!key) continue;
          const std::string own = namePrefix(b);
          for (const std::string& name : registry_->identitiesOf({{*key}})) {
            if (name != "tester" && !name.starts_with(own)) ++seenOfOthers;
          }
          ++lookups;
        }
      }
    });
  }
  std::vector<std::thread> browsers;
  browsers.reserve(kBrowsers);
  for (int b = 0; b < kBrowsers; ++b) {
    browsers.emplace_back([&, b] {
      BrowserKey key = SessionRunner::newBrowserKey();
      auto page = open(key);
      auto follower = open(key);
      for (int round = 0; round < kRounds; ++round) {
        // Every third round signs out: that moves the key too.
        const std::string name =
            round % 3 == 2 ? std::string() : namePrefix(b) + std::to_string(round);
        const std::optional<BrowserKey> fresh = signIn(*page, round + 2, name);
        ASSERT_TRUE(fresh) << "a sign-in moves the key";
        const Names expected = name.empty() ? Names{"tester"} : Names{"tester", name};
        EXPECT_EQ(namesOf({*fresh}), expected);
        EXPECT_TRUE(follower->acceptsKey(*fresh));
        EXPECT_EQ(namesOf({key}), Names{}) << "nobody holds the key the browser left";
        key = *fresh;
        std::lock_guard lock(slots[b].mutex);
        slots[b].key = key;
      }
    });
  }
  for (auto& thread : browsers) thread.join();
  signingIn = false;
  for (auto& thread : downloads) thread.join();
  EXPECT_EQ(registry_->keyIndexSize(), 2U * kBrowsers) << "the one key of each session";
  registry_->endAll();
  EXPECT_EQ(registry_->keyIndexSize(), 0U) << "nothing left of the sessions that went";
  EXPECT_EQ(seenOfOthers, 0);
  EXPECT_GT(lookups, 0);
}

}  // namespace
