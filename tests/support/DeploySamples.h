// The sample files of deploy/ in the source tree, and the system programs that read them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace testing_support {

// deploy/NAME of the source tree this build was made from.
std::filesystem::path deploySample(std::string_view name);

// The program `name` in PATH or in /usr/sbin or /usr/local/sbin (which a user's PATH may leave
// out), if this machine has it.
std::optional<std::filesystem::path> systemProgram(std::string_view name);

}  // namespace testing_support
