/*
 * Counts the affinity mask's cores; if that yields none, takes hardware_concurrency(), which may
 * be 0, raised to 1.
 */
#include "AvailableCores.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace base {

unsigned availableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace base
