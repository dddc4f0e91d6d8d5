/*
 * Keeps sodium_init()'s one result in a static, so after a failure every call throws.
 */
#include "base/Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace base {

void initSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace base
