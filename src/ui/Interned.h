// One shared copy of each distinct value, kept for the life of the process: the controls of
// every session point at it, since the designs use only a few fonts, colours and texts.
#pragma once

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace ui {

// Few distinct values exist, so a scan finds one quickly; a deque keeps the references handed
// out valid as it grows. Each thread remembers the values it has met, so only a thread's first
// meeting with a value takes the pool's lock: events never wait for each other here.
template <class T>
const T& internedValue(const T& value) {
  thread_local std::vector<const T*> met;
  auto known = std::find_if(met.begin(), met.end(), [&](const T* v) { return *v == value; });
  if (known != met.end()) return **known;

  static std::mutex mutex;
  static std::deque<T> pool;
  const T* shared = nullptr;
  {
    std::lock_guard lock(mutex);
    auto it = std::find(pool.begin(), pool.end(), value);
    shared = it != pool.end() ? &*it : &pool.emplace_back(value);
  }
  met.push_back(shared);
  return *shared;
}

}  // namespace ui
