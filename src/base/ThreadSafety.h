// Clang's thread-safety analysis: which mutex guards which data, and which functions expect it
// held, told to the compiler, which checks every access (clang++ -Wthread-safety; the
// thread-safety preset builds the libraries so). Other compilers read the macros as nothing.
//
// A member that a mutex guards is GUARDED_BY(mutex_); a function that must be called holding
// it REQUIRES(mutex_); one that takes it itself and must not be called holding it
// EXCLUDES(mutex_). The analysis looks at a lambda by itself, as at a function of its own: one
// called at once holding the lock (by std::erase_if, say) is REQUIRES too, and a task that runs
// later under a lock its runner takes says so with Mutex::assertHeld() (base/Mutex.h).
#pragma once

#if defined(__clang__)
#define NETDISK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define NETDISK_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks (mutexes); `x` names the kind in the compiler's messages.
#define CAPABILITY(x) NETDISK_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock for their life (base::MutexLock).
#define SCOPED_CAPABILITY NETDISK_THREAD_ANNOTATION(scoped_lockable)

// The data member is read and written only holding the lock.
#define GUARDED_BY(x) NETDISK_THREAD_ANNOTATION(guarded_by(x))

// The function is called holding the locks, and returns holding them.
#define REQUIRES(...) NETDISK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The function is called not holding the locks (it takes them itself).
#define EXCLUDES(...) NETDISK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function takes the locks (the object's own when none is named) and returns holding them.
#define ACQUIRE(...) NETDISK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// The function gives the locks back (the object's own when none is named).
#define RELEASE(...) NETDISK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// TRY_ACQUIRE(result, locks...): the function takes the locks (the object's own when none is
// named) when it returns `result`, true or false, and only then.
#define TRY_ACQUIRE(...) NETDISK_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The function returns only when the calling thread holds the lock (a check at run time).
#define ASSERT_CAPABILITY(x) NETDISK_THREAD_ANNOTATION(assert_capability(x))
