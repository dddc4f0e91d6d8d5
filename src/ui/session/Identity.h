// Who a session is signed in as, readable from any thread (the session itself changes it
// only inside its events; the web layer reads it to decide access to stored files).
#pragma once

#include "base/Mutex.h"

#include <string>

namespace ui {

class Identity {
 public:
  void set(std::string name) {
    base::MutexLock lock(mutex_);
    name_ = std::move(name);
  }
  // Empty while nobody is signed in.
  std::string get() const {
    base::MutexLock lock(mutex_);
    return name_;
  }

 private:
  mutable base::Mutex mutex_;
  std::string name_ GUARDED_BY(mutex_);
};

}  // namespace ui
