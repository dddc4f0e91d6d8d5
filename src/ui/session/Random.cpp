/*
 * Draws random bytes from libsodium, initialising it before each draw.
 */
#include "Random.h"

#include "base/Sodium.h"

#include <sodium.h>

#include <vector>

namespace ui {

std::string randomHex(std::size_t bytes) {
  base::initSodium();
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex also writes a terminating zero: 16 bytes need 33 characters, and pop_back()
  // leaves 32.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

Hex128 randomHex128() {
  base::initSodium();
  Hex128 value;
  randombytes_buf(value.bytes.data(), value.bytes.size());
  return value;
}

}  // namespace ui
