// What the tests of the WebDAV door share: the status a call throws with, and its message.
#pragma once

#include "dav/RequestError.h"

#include <functional>
#include <string>

namespace dav {

struct Thrown {
  unsigned status = 0;  // 0: nothing was thrown
  std::string message;
};

inline Thrown thrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const RequestError& e) {
    return {e.status(), e.what()};
  }
  return {};
}

}  // namespace dav
