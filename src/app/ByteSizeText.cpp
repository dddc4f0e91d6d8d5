#include "ByteSizeText.h"

#include <utility>

namespace app {

std::string byteSizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKi = 1024;
  constexpr std::uint64_t kK = 1000;
  // Largest first, so that the number is the smallest one that is whole.
  const std::pair<std::uint64_t, const char*> units[] = {
      {kKi * kKi * kKi * kKi, "TiB"},
      {kK * kK * kK * kK, "TB"},
      {kKi * kKi * kKi, "GiB"},
      {kK * kK * kK, "GB"},
      {kKi * kKi, "MiB"},
      {kK * kK, "MB"},
      {kKi, "KiB"},
      {kK, "KB"},
  };
  if (bytes > 0) {
    for (const auto& [size, name] : units) {
      if (bytes % size == 0) return std::to_string(bytes / size) + " " + name;
    }
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace app
