// `netdisk serve` as a child process on a free port, for tests of the program itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Started by the constructor, which returns once the program listens (throwing when it ends
// first); killed when it goes out of scope. `extraArgs` follow the ones it is always given;
// with an `errorLog`, standard error goes to that file.
class ServeProcess {
 public:
  ServeProcess(const std::filesystem::path& program, const std::filesystem::path& root,
               const std::filesystem::path& database,
               const std::vector<std::string>& extraArgs = {},
               const std::filesystem::path& errorLog = {});
  ~ServeProcess() { kill(); }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  std::uint16_t port() const { return port_; }
  void kill();
  void signal(int number);
  // The exit code once the program has ended, or nothing when it still runs after `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace testing_support
