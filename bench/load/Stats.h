// Round-trip times gathered by many coroutines, and the figures the benchmark reports.
#pragma once

#include <cstddef>
#include <vector>

namespace load {

struct Summary {
  std::size_t count = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
};

Summary summarise(std::vector<double> millis);

}  // namespace load
