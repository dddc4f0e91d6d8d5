// One shared copy of each distinct value, kept for the life of the process: the controls of
// every session point at it, since the designs use only a few fonts, colours and texts.
#pragma once

#include <algorithm>
#include <deque>
#include <mutex>

namespace ui {

// Few distinct values exist, so a scan finds one quickly; a deque keeps the references handed
// out valid as it grows.
template <class T>
const T& internedValue(const T& value) {
  static std::mutex mutex;
  static std::deque<T> pool;
  std::lock_guard lock(mutex);
  auto it = std::find(pool.begin(), pool.end(), value);
  if (it != pool.end()) return *it;
  return pool.emplace_back(value);
}

}  // namespace ui
