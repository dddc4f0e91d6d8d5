// Unguessable names: session ids, upload tokens, cache folder names.
#pragma once

#include "Hex128.h"

#include <cstddef>
#include <string>

namespace ui {

// `bytes` random bytes from the system's secure generator, as lower-case hex.
std::string randomHex(std::size_t bytes);
// 128 random bits from the same generator.
Hex128 randomHex128();

}  // namespace ui
