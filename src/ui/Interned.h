// One shared copy of each distinct value, kept for the life of the process: the controls of
// every session point at it, since the designs use only a few hundred names, fonts, colours,
// texts and picture addresses. Only for values the program fixes when it is built, whose number
// is bounded so: never for one that a visitor, the store or the clock gives at run time, which
// would stay here for good (ui/Text.h keeps those in blocks of their own).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace ui {

// The shared copy of `value`; T needs == and std::hash. The pool's elements never move, so the
// references handed out stay valid as it grows. Each thread remembers the values it has met, so
// only a thread's first meeting with a value takes the pool's lock: events never wait for each
// other here.
template <class T>
const T& interned(const T& value) {
  using Met = std::unordered_set<std::reference_wrapper<const T>, std::hash<T>, std::equal_to<T>>;
  thread_local Met met;
  if (auto known = met.find(value); known != met.end()) return known->get();

  static std::mutex mutex;
  static std::unordered_set<T> pool;
  const T* shared = nullptr;
  {
    std::lock_guard lock(mutex);
    shared = &*pool.insert(value).first;
  }
  met.insert(*shared);
  return *shared;
}

// The hashes of a value's fields folded into one, for the std::hash of a value kept here.
template <class... Fields>
std::size_t hashOfFields(const Fields&... fields) {
  std::size_t hash = 0;
  ((hash = hash * 31 + std::hash<Fields>{}(fields)), ...);
  return hash;
}

}  // namespace ui
