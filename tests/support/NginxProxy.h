// Debian's nginx as the reverse proxy in front of a server, for the tests of the program behind
// one: on a free loopback port, with the location block of the sample site deploy/nginx.conf
// (its upstream port swapped for the server's), everything else of its own in a scratch folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace testing_support {

class NginxProxy {
 public:
  static constexpr const char* kProgram = "/usr/sbin/nginx";
  static bool installed();

  // Returns once nginx takes connections; throws, with what nginx said, when it ends first.
  explicit NginxProxy(std::uint16_t upstreamPort);
  ~NginxProxy();
  NginxProxy(const NginxProxy&) = delete;
  NginxProxy& operator=(const NginxProxy&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void stop();

  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testing_support
