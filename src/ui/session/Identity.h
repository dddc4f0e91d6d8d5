// Who a session is signed in as, readable from any thread (the session itself changes it
// only on its own strand; the web layer reads it to decide access to stored files).
#pragma once

#include <mutex>
#include <string>

namespace ui {

class Identity {
 public:
  void set(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
  }
  // Empty while nobody is signed in.
  std::string get() const {
    std::lock_guard lock(mutex_);
    return name_;
  }

 private:
  mutable std::mutex mutex_;
  std::string name_;
};

}  // namespace ui
