// A byte count as an operator writes a size on the command line.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// `bytes` as a whole number of the largest unit that it is a multiple of: "4 GiB", "500 MB",
// "1000 KiB", "3 KB"; else in bytes: "1 byte", "1001 bytes", "0 bytes". The units are the
// binary TiB, GiB, MiB, KiB and the decimal TB, GB, MB, KB, as --upload-size-limit reads them.
std::string byteSizeText(std::uint64_t bytes);

}  // namespace app
