/*
 * Moves a session between keys, each step whole under one mutex. offer() stores a successor,
 * accept() swaps it in once a request presents it, and rotate() replaces the key at once and
 * remembers the old one for keyForRepeat(). Keys displaced on the way are returned, so that the
 * caller can update whatever it files under them.
 */
#include "BrowserKeyState.h"

#include <algorithm>
#include <utility>

namespace ui {

BrowserKeyState::Held BrowserKeyState::held() const {
  const base::MutexLock lock(keyMutex_);
  return {browserKey_, successorKey_};
}

BrowserKey BrowserKeyState::key() const {
  const base::MutexLock lock(keyMutex_);
  return browserKey_;
}

BrowserKeyState::Accepted BrowserKeyState::accept(const BrowserKey& presented) {
  const base::MutexLock lock(keyMutex_);
  if (presented == browserKey_) {
    previousKey_.reset();  // the browser has the key that the last move handed it
    return {true, std::nullopt};
  }
  // An empty successorKey_ equals no key, so past this line the dereference below has a value.
  if (presented != successorKey_) return {};
  // With key A and successor B, the inner exchange empties the successor, the outer makes B the
  // key, and A is returned as dropped.
  const BrowserKey dropped =
      std::exchange(browserKey_, *std::exchange(successorKey_, std::nullopt));
  previousKey_.reset();
  return {true, dropped};
}

bool BrowserKeyState::holdsAny(std::span<const BrowserKey> sortedKeys) const {
  const base::MutexLock lock(keyMutex_);
  const auto among = [&](const BrowserKey& key) {
    return std::binary_search(sortedKeys.begin(), sortedKeys.end(), key);
  };
  return among(browserKey_) || (successorKey_ && among(*successorKey_));
}

bool BrowserKeyState::movedFrom(const BrowserKey& presented) const {
  const base::MutexLock lock(keyMutex_);
  return presented == previousKey_;
}

std::optional<BrowserKey> BrowserKeyState::keyForRepeat(const BrowserKey& presented) const {
  const base::MutexLock lock(keyMutex_);
  if (presented != previousKey_) return std::nullopt;
  return browserKey_;
}

BrowserKeyState::Offered BrowserKeyState::offer(const BrowserKey& oldKey,
                                                const BrowserKey& newKey) {
  const base::MutexLock lock(keyMutex_);
  // Matching the successor too lets offers chain: holding A with successor B, a move from B to C
  // keeps A, stores C and returns B as replaced.
  if (oldKey != browserKey_ && oldKey != successorKey_) return {};
  return {true, std::exchange(successorKey_, newKey)};
}

BrowserKeyState::Held BrowserKeyState::rotate(const BrowserKey& fresh) {
  const base::MutexLock lock(keyMutex_);
  Held before{std::exchange(browserKey_, fresh), std::exchange(successorKey_, std::nullopt)};
  previousKey_ = before.key;
  return before;
}

void BrowserKeyState::releaseMovedFrom() {
  const base::MutexLock lock(keyMutex_);
  previousKey_.reset();
}

}  // namespace ui
