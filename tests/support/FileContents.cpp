/*
 * Reads a file through stream buffer iterators, which keep whitespace that formatted reads skip.
 */
#include "FileContents.h"

#include <fstream>
#include <iterator>

namespace testing_support {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace testing_support
