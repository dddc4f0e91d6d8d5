// `netdisk serve` as a child process on a free port, for tests of the program itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace testing_support {

// Started by the constructor, which returns once the program listens (throwing when it ends
// first); killed when it goes out of scope.
class ServeProcess {
 public:
  ServeProcess(const std::filesystem::path& program, const std::filesystem::path& root,
               const std::filesystem::path& database);
  ~ServeProcess() { kill(); }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  std::uint16_t port() const { return port_; }
  void kill();

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace testing_support
