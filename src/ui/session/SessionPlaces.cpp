/*
 * Decides whether a new session gets a place, and keeps the counts by address in step with a set
 * sorted by load. The public calls lock the mutex and leave the work to takeHeld() and
 * releaseHeld(), which expect it held and pass every change of a session count to reorder().
 * Silent counts need no reordering, as the set sorts by sessions alone.
 */
#include "SessionPlaces.h"

namespace ui {

SessionPlaces::Taken SessionPlaces::take(const std::string& address) {
  std::lock_guard lock(mutex_);
  return takeHeld(address);
}

bool SessionPlaces::exchange(const std::string& endedAddress, bool endedSilent,
                             const std::string& address) {
  std::lock_guard lock(mutex_);
  releaseHeld(endedAddress, endedSilent);
  return takeHeld(address).taken;
}

void SessionPlaces::release(const std::string& address, bool silent) {
  std::lock_guard lock(mutex_);
  releaseHeld(address, silent);
}

void SessionPlaces::spoke(const std::string& address) {
  std::lock_guard lock(mutex_);
  if (auto at = loads_.find(address); at != loads_.end() && at->second.silent > 0) {
    --at->second.silent;
  }
}

SessionPlaces::Taken SessionPlaces::takeHeld(const std::string& address) {
  auto at = loads_.find(address);
  const Load load = at == loads_.end() ? Load{} : at->second;
  if (load.silent >= settings_.maxSilentSessionsPerAddress) return {};
  if (load.sessions >= settings_.maxSessionsPerAddress) return {false, address};
  // With 3 places in total, one address holding 2 and another 1, a third address is told that the
  // first could yield.
  if (live_ >= settings_.maxSessions) {
    if (byLoad_.empty()) return {};
    return {false, std::string(byLoad_.begin()->second)};
  }
  if (at == loads_.end()) at = loads_.emplace(address, Load{}).first;
  ++at->second.sessions;
  ++at->second.silent;
  ++live_;
  reorder(at, load.sessions);
  return {true, {}};
}

void SessionPlaces::releaseHeld(const std::string& address, bool silent) {
  auto at = loads_.find(address);
  if (at == loads_.end()) return;
  const std::size_t before = at->second.sessions;
  --at->second.sessions;
  if (silent && at->second.silent > 0) --at->second.silent;
  --live_;
  reorder(at, before);
}

// An address's silent sessions are among its sessions, so one that holds none holds nothing.
void SessionPlaces::reorder(Loads::iterator at, std::size_t before) {
  const std::string_view key = at->first;
  // The old pair goes while its view still points at a live key: erasing the map entry first would
  // leave the set comparing freed text.
  if (before > 0) byLoad_.erase({before, key});
  if (at->second.sessions > 0) {
    byLoad_.emplace(at->second.sessions, key);
  } else {
    loads_.erase(at);
  }
}

}  // namespace ui
