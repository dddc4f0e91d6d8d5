// Runs the built netdisk program as an operator would, and collects what it says.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The netdisk program of the build (NETDISK_BUILD_DIR, else the current folder).
std::filesystem::path netdiskProgram();

// Skips the test when the build made no netdisk program (the thread-checking build makes none).
#define SKIP_UNLESS_PROGRAM_BUILT()                                  \
  if (!std::filesystem::exists(::testing_support::netdiskProgram())) \
  GTEST_SKIP() << "no program at " << ::testing_support::netdiskProgram() << " (build it first)"

struct ProgramOutput {
  int exitCode = -1;
  std::string out;
  std::string err;
  // The lines of standard output.
  std::vector<std::string> outLines() const;
};

// Runs netdisk with `args` until it ends; `environment` holds NAME=VALUE settings added to (or
// replacing those of) this process's environment. Throws when it cannot be started.
ProgramOutput runNetdisk(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});

// The same for a copy of the program elsewhere (an installed one).
ProgramOutput runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});

}  // namespace testing_support
