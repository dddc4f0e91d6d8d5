// A mutex the thread-safety analysis knows (base/ThreadSafety.h), the lock that holds it for a
// scope, and a condition variable that waits on it. std::mutex and std::lock_guard carry no
// annotations in libstdc++, so the data they guard cannot be checked.
//
// In the debug and sanitizer builds (NETDISK_DEBUG_CHECKS) the mutex also remembers the thread
// that holds it, and assertHeld() aborts the process, with a message on standard error, when
// the calling thread does not hold it. In other builds it records nothing and checks nothing.
//
// The mutex is one word that the kernel waits on (futex(2), through std::atomic's wait), not a
// std::mutex: every live session holds a few, and a std::mutex takes forty bytes.
#pragma once

#include "base/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>

#ifdef NETDISK_DEBUG_CHECKS
#include <thread>
#endif

namespace base {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits until the mutex is free and takes it. The calling thread must not hold it.
  void lock() ACQUIRE();
  // Gives it back; the calling thread must hold it.
  void unlock() RELEASE();
  // Takes the mutex when it is free, without waiting; whether it did. The calling thread must
  // not hold it.
  bool tryLock() TRY_ACQUIRE(true);
  // Tells the analysis that the calling thread holds the mutex, where it cannot see so itself
  // (a task run under a lock its caller took). Checked builds abort when it does not.
  void assertHeld() const ASSERT_CAPABILITY(this);

 private:
  void becomeOwner();
  void stopOwning();

  // Free, held, or held with threads waiting (which unlock() must then wake).
  enum : std::uint32_t { kFree, kHeld, kContended };
  std::atomic<std::uint32_t> state_ = kFree;
#ifdef NETDISK_DEBUG_CHECKS
  std::atomic<std::thread::id> owner_;
#endif
};

// Tells MutexLock to take over a mutex that the calling thread has taken already (tryLock()).
struct AdoptLock {};
inline constexpr AdoptLock kAdoptLock;

// Holds a mutex from its construction to its end.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  // Takes over a mutex the calling thread holds (one tryLock() took).
  MutexLock(Mutex& mutex, AdoptLock) REQUIRES(mutex) : mutex_(mutex) {}
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A condition variable whose waits give up a base::Mutex, which the caller holds, and take it
// again before they return. A wait may return without a notification (a spurious wake-up), so
// callers wait in a loop that looks at what they wait for.
class CondVar {
 public:
  // Until a notification (or spuriously).
  void wait(Mutex& mutex) REQUIRES(mutex);
  // Until a notification, or until `deadline` has passed (or spuriously).
  void waitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex);
  void notifyOne() { condition_.notify_one(); }
  void notifyAll() { condition_.notify_all(); }

 private:
  std::condition_variable_any condition_;
};

}  // namespace base
