/*
 * Turns bytes from libsodium's random generator into a hex string, after initialising the library
 * once.
 */
#include "Random.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace ui {

std::string randomHex(std::size_t bytes) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // One more for the NUL that sodium_bin2hex writes, dropped below: 16 bytes give 33, then 32.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

}  // namespace ui
