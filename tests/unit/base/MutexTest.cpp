// The annotated mutex: a scoped lock holds it for its scope, threads that contend for it take it
// one at a time and each is woken in turn, a condition variable's wait gives it up and takes it
// again, and assertHeld() aborts in the checked builds when the calling thread does not hold it.
#include "base/Mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Whether a thread other than the caller finds the mutex free (and leaves it so).
bool freeForAnotherThread(base::Mutex& mutex) {
  return std::async(std::launch::async,
                    [&mutex] {
                      if (!mutex.tryLock()) return false;
                      mutex.unlock();
                      return true;
                    })
      .get();
}

TEST(Mutex, IsHeldFromTheLockToTheEndOfItsScope) {
  base::Mutex mutex;
  {
    const base::MutexLock lock(mutex);
    EXPECT_FALSE(freeForAnotherThread(mutex));
  }
  EXPECT_TRUE(freeForAnotherThread(mutex));
  ASSERT_TRUE(mutex.tryLock());
  {
    const base::MutexLock adopted(mutex, base::kAdoptLock);
    EXPECT_FALSE(freeForAnotherThread(mutex));
  }
  EXPECT_TRUE(freeForAnotherThread(mutex));
}

// A lost wake-up would hang a waiter; two holders at once would lose increments.
TEST(Mutex, ContendingThreadsTakeItOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  base::Mutex mutex;
  int count = 0;  // a plain int: only the mutex keeps the increments apart
  int holders = 0;
  int mostHolders = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const base::MutexLock lock(mutex);
        mostHolders = std::max(mostHolders, ++holders);
        ++count;
        --holders;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(count, kThreads * kRounds);
  EXPECT_EQ(mostHolders, 1);
}

TEST(CondVar, WaitGivesTheMutexUpAndHoldsItAgainOnReturn) {
  base::Mutex mutex;
  base::CondVar changed;
  bool ready = false;
  bool heldAfterWait = false;
  std::thread waiter([&] {
    const base::MutexLock lock(mutex);
    while (!ready) changed.wait(mutex);
    mutex.assertHeld();
    heldAfterWait = !freeForAnotherThread(mutex);
  });
  // The waiter holds the mutex but for its waits: this takes it only while the waiter waits.
  {
    const base::MutexLock lock(mutex);
    ready = true;
  }
  changed.notifyAll();
  waiter.join();
  EXPECT_TRUE(heldAfterWait);
  EXPECT_TRUE(freeForAnotherThread(mutex));
}

TEST(CondVar, WaitUntilReturnsAtTheDeadlineWithoutANotification) {
  base::Mutex mutex;
  base::CondVar never;
  const base::MutexLock lock(mutex);
  const auto deadline = std::chrono::steady_clock::now() + 20ms;
  while (std::chrono::steady_clock::now() < deadline) never.waitUntil(mutex, deadline);
  mutex.assertHeld();
  EXPECT_FALSE(freeForAnotherThread(mutex));
}

#ifdef NETDISK_DEBUG_CHECKS

TEST(MutexDeathTest, AssertHeldAbortsUnlessTheCallingThreadHoldsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  base::Mutex mutex;
  {
    const base::MutexLock lock(mutex);
    mutex.assertHeld();
  }
  EXPECT_DEATH(mutex.assertHeld(), "the calling thread does not hold the mutex");
  EXPECT_DEATH(
      {
        std::promise<void> taken;
        std::thread holder([&] {
          mutex.lock();
          taken.set_value();
          std::this_thread::sleep_for(1h);
        });
        taken.get_future().wait();
        mutex.assertHeld();
      },
      "the calling thread does not hold the mutex");
}

#else

TEST(MutexDeathTest, AssertHeldAbortsUnlessTheCallingThreadHoldsIt) {
  GTEST_SKIP() << "assertHeld() checks only in the debug and sanitizer builds";
}

#endif

}  // namespace
