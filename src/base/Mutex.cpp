#include "base/Mutex.h"

#ifdef NETDISK_DEBUG_CHECKS
#include <cstdio>
#include <cstdlib>
#endif

namespace base {

// Drepper's three-state mutex ("Futexes Are Tricky"): an unlock wakes a waiter only when one
// may be waiting.
void Mutex::lock() {
  std::uint32_t seen = kFree;
  if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire)) {
    if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
    while (seen != kFree) {
      state_.wait(kContended, std::memory_order_relaxed);
      seen = state_.exchange(kContended, std::memory_order_acquire);
    }
  }
  becomeOwner();
}

void Mutex::unlock() {
  stopOwning();
  if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
}

bool Mutex::tryLock() {
  std::uint32_t seen = kFree;
  if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire)) return false;
  becomeOwner();
  return true;
}

#ifdef NETDISK_DEBUG_CHECKS

void Mutex::assertHeld() const {
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
  std::fputs("base::Mutex::assertHeld: the calling thread does not hold the mutex\n", stderr);
  std::abort();
}

void Mutex::becomeOwner() {
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void Mutex::stopOwning() {
  owner_.store(std::thread::id(), std::memory_order_relaxed);
}

#else

void Mutex::assertHeld() const {}
void Mutex::becomeOwner() {}
void Mutex::stopOwning() {}

#endif

// The wait gives the mutex back and takes it again through lock() and unlock(), which keep the
// checked builds' record of its holder.
void CondVar::wait(Mutex& mutex) {
  condition_.wait(mutex);
}

void CondVar::waitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline) {
  condition_.wait_until(mutex, deadline);
}

}  // namespace base
