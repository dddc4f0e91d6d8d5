#include "base/Mutex.h"

#ifdef NETDISK_DEBUG_CHECKS
#include <cstdio>
#include <cstdlib>
#endif

namespace base {

void Mutex::lock() {
  mutex_.lock();
  becomeOwner();
}

void Mutex::unlock() {
  stopOwning();
  mutex_.unlock();
}

bool Mutex::tryLock() {
  if (!mutex_.try_lock()) return false;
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

// The wait gives the std::mutex back and takes it again itself; the lock here only lends it
// to std::condition_variable, and leaves it held.
void CondVar::wait(Mutex& mutex) {
  mutex.stopOwning();
  std::unique_lock lock(mutex.mutex_, std::adopt_lock);
  condition_.wait(lock);
  lock.release();
  mutex.becomeOwner();
}

void CondVar::waitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline) {
  mutex.stopOwning();
  std::unique_lock lock(mutex.mutex_, std::adopt_lock);
  condition_.wait_until(lock, deadline);
  lock.release();
  mutex.becomeOwner();
}

}  // namespace base
