// Unguessable names: session ids, upload tokens, cache folder names.
#pragma once

#include <cstddef>
#include <string>

namespace ui {

// `bytes` random bytes from the system's secure generator, as lower-case hex.
std::string randomHex(std::size_t bytes);

}  // namespace ui
