/*
 * Locates files by name: samples below the source folder fixed at build time, and programs by
 * trying a colon-separated list of folders in order, those of PATH first.
 */
#include "DeploySamples.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace testing_support {

std::filesystem::path deploySample(std::string_view name) {
  return std::filesystem::path(NETDISK_SOURCE_DIR) / "deploy" / name;
}

std::optional<std::filesystem::path> systemProgram(std::string_view name) {
  std::string folders = "/usr/sbin:/usr/local/sbin:/usr/bin";
  if (const char* path = std::getenv("PATH")) folders = std::string(path) + ":" + folders;
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(at, end - at)) / name;
    // An empty entry, as in "a::b", is skipped rather than tried as a relative path.
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace testing_support
