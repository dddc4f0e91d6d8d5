// libsodium, made ready once for every layer that uses it (random names, password hashes).
#pragma once

namespace base {

// Initialises libsodium on the first call; later calls return at once. Throws
// std::runtime_error when the library cannot be initialised.
void initSodium();

}  // namespace base
