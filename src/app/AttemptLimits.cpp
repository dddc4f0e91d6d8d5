/*
 * Keeps two per-key tables, one of failure counts that turn into delays and one of recent take
 * times. Each pairs a hash map with a list of its keys ordered by last use, and each map entry
 * holds an iterator to its list node. Both must change together under the mutex, or eviction would
 * look up a key that is gone.
 */
#include "AttemptLimits.h"

#include <algorithm>
#include <cstdint>

namespace app {

std::chrono::milliseconds FailureDelays::delayFor(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it == keys_.end() || now - it->second.last > policy_.forgetAfter) return {};
  return delayAfter(it->second.count);
}

std::chrono::milliseconds FailureDelays::reserve(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  forgetOld(now);
  auto it = keys_.find(key);
  if (it == keys_.end()) {
    if (keys_.size() >= policy_.maxKeys) {
      keys_.erase(ages_.front());
      ages_.pop_front();
    }
    ages_.push_back(key);
    it = keys_.emplace(key, Failures{0, now, std::prev(ages_.end())}).first;
  }
  // Taken before the count rises, so the first reserve of a key sees zero earlier failures.
  std::chrono::milliseconds delay = delayAfter(it->second.count);
  ++it->second.count;
  it->second.last = now;
  // Splicing moves the node without invalidating the stored iterator, and keeps the list ordered
  // by `last`, which forgetOld() relies on.
  ages_.splice(ages_.end(), ages_, it->second.age);
  return delay;
}

void FailureDelays::release(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it != keys_.end() && it->second.count > 0) --it->second.count;
}

std::chrono::milliseconds FailureDelays::delayAfter(unsigned failures) const {
  if (failures < policy_.freeFailures) return {};
  unsigned doublings = failures - policy_.freeFailures;
  if (doublings >= 31) return policy_.maxDelay;
  // With the default policy, 5 failures give 1 s, 6 give 2 s, 9 give 16 s, and 10 would give 32 s
  // but are cut to 30 s.
  return std::min(policy_.maxDelay, policy_.firstDelay * (std::int64_t{1} << doublings));
}

void FailureDelays::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it == keys_.end()) return;
  ages_.erase(it->second.age);
  keys_.erase(it);
}

void FailureDelays::forgetOld(Clock::time_point now) {
  // The front is the least recently failed key, so the first one still young enough ends the
  // search.
  while (!ages_.empty()) {
    auto oldest = keys_.find(ages_.front());
    if (now - oldest->second.last <= policy_.forgetAfter) return;
    keys_.erase(oldest);
    ages_.pop_front();
  }
}

bool WindowedLimit::tryTake(const std::string& key, Clock::time_point now) {
  if (limit_ == 0) return true;
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it == keys_.end()) {
    if (keys_.size() >= maxKeys_) {
      keys_.erase(ages_.front());
      ages_.pop_front();
    }
    ages_.push_back(key);
    it = keys_.emplace(key, Takes{{}, std::prev(ages_.end())}).first;
  }
  auto& times = it->second.times;
  while (!times.empty() && now - times.front() >= window_) times.pop_front();
  // A refused take is not recorded, so retrying does not prolong the wait.
  if (times.size() >= limit_) return false;
  times.push_back(now);
  ages_.splice(ages_.end(), ages_, it->second.age);
  return true;
}

void WindowedLimit::giveBack(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it != keys_.end() && !it->second.times.empty()) it->second.times.pop_back();
}

}  // namespace app
