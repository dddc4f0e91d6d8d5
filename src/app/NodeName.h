// The name of one process among several that serve the same data behind a load balancer: the
// value of the route cookie the balancer reads, and the name of the process's own cache and
// temporary folders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::size_t kNodeNameLimit = 32;

// Why `name` cannot name a node, or empty when it can: 1 to 32 ASCII letters, digits, '-' or
// '_', so it goes into a cookie and a path as it is.
std::string nodeNameProblem(std::string_view name);

}  // namespace app
