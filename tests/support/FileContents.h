// A whole file as a string, for tests that look at what was written.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// The bytes of `file` as they stand, unchanged; empty when it cannot be opened (it is missing,
// say), so that a comparison with what a test expected shows what is wrong.
std::string contents(const std::filesystem::path& file);

}  // namespace testing_support
