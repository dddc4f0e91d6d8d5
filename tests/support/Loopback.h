// The IPv4 loopback address with a port, as the socket calls of the test support take it.
#pragma once

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace testing_support {

// 127.0.0.1 at `port` (0: the kernel picks an ephemeral one at bind).
inline sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace testing_support
