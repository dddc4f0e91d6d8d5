#include "Stats.h"

#include <algorithm>

namespace load {
namespace {

double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

}  // namespace

Summary summarise(std::vector<double> millis) {
  std::sort(millis.begin(), millis.end());
  return {millis.size(), quantile(millis, 0.5), quantile(millis, 0.99),
          millis.empty() ? 0 : millis.back()};
}

}  // namespace load
