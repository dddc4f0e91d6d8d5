// HAProxy in front of netdisk processes on loopback, routing by the route cookie as
// deploy/haproxy.cfg does, for tests of several servers behind one address.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class BalancerProcess {
 public:
  // A netdisk process on loopback and its node name (the route cookie's value).
  struct Node {
    std::string name;
    std::uint16_t port = 0;
  };

  // The haproxy program on this machine, if there is one.
  static std::optional<std::filesystem::path> program();

  // Writes its configuration into `folder`, starts `haproxy -f FILE -db` on a free loopback
  // port and returns once it takes connections; throws when it ends first (with what it said)
  // or does not listen within 10 s. Stopped when it goes out of scope.
  BalancerProcess(const std::filesystem::path& haproxy, const std::filesystem::path& folder,
                  const std::vector<Node>& nodes);
  ~BalancerProcess();
  BalancerProcess(const BalancerProcess&) = delete;
  BalancerProcess& operator=(const BalancerProcess&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void stop();

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace testing_support
