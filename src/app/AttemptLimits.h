// Limits on what visitors may try, kept per key (an account name, a client address) for the
// whole process. Keys are made up by visitors, so each table keeps at most a fixed number and
// forgets the least recently used first. Every call takes the time as an argument and any thread
// may call.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace app {

using Clock = std::chrono::steady_clock;

// A growing delay for repeated failures: the first `freeFailures` cost nothing, each further one
// doubles the delay from `firstDelay` up to `maxDelay`. A key whose last failure lies longer than
// `forgetAfter` back starts afresh.
//
// An attempt counts as a failure from the moment it starts (reserve), until it is known not to
// have failed (release, succeeded): attempts that run at the same time see each other, however
// long each one takes to tell.
class FailureDelays {
 public:
  struct Policy {
    unsigned freeFailures = 5;
    std::chrono::milliseconds firstDelay{1000};
    std::chrono::milliseconds maxDelay{30000};
    std::chrono::minutes forgetAfter{15};
    std::size_t maxKeys = 10000;
  };

  explicit FailureDelays(Policy policy) : policy_(policy) {}

  // How long the next attempt for `key` is held back.
  std::chrono::milliseconds delayFor(const std::string& key, Clock::time_point now);
  // Counts an attempt for `key` as failed and returns how long it is held back (delayFor() as
  // it was before the count).
  std::chrono::milliseconds reserve(const std::string& key, Clock::time_point now);
  // Takes back the count of one reserved attempt that did not fail.
  void release(const std::string& key);
  // Forgets the failures of `key`.
  void succeeded(const std::string& key);

 private:
  struct Failures {
    unsigned count = 0;
    Clock::time_point last;
    std::list<std::string>::iterator age;  // its place in ages_
  };
  void forgetOld(Clock::time_point now);
  std::chrono::milliseconds delayAfter(unsigned failures) const;

  const Policy policy_;
  std::mutex mutex_;
  std::unordered_map<std::string, Failures> keys_;
  std::list<std::string> ages_;  // least recently failed first
};

// At most `limit` takes per key within any `window` (0: no limit).
class WindowedLimit {
 public:
  WindowedLimit(unsigned limit, std::chrono::minutes window, std::size_t maxKeys = 10000)
      : limit_(limit), window_(window), maxKeys_(maxKeys) {}

  // Takes one for `key` and returns true, or returns false when the key has had its limit.
  bool tryTake(const std::string& key, Clock::time_point now);
  // Returns the latest take of `key` (what it was taken for did not happen).
  void giveBack(const std::string& key);

 private:
  struct Takes {
    std::list<Clock::time_point> times;  // oldest first, at most limit_
    std::list<std::string>::iterator age;
  };

  const unsigned limit_;
  const Clock::duration window_;
  const std::size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Takes> keys_;
  std::list<std::string> ages_;  // least recently taken first
};

}  // namespace app
