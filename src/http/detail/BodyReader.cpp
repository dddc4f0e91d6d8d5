#include "BodyReader.h"

#include <algorithm>

namespace http {
namespace {

// A body may start slowly (TCP slow start, a busy disk on the client) before its rate is judged.
constexpr auto kRateGrace = std::chrono::seconds(10);

}  // namespace

// The sooner of: the longest allowed pause, and the moment the average rate would fall below
// the minimum if nothing more came.
std::chrono::steady_clock::time_point BodyReader::deadline() const {
  auto deadline = std::chrono::steady_clock::now() + options_.bodyStallTimeout;
  if (options_.minBodyRate > 0) {
    const auto paidFor = std::chrono::seconds(bytes_ / options_.minBodyRate);
    const auto rateDeadline =
        start_ + std::max<std::chrono::steady_clock::duration>(kRateGrace, paidFor);
    deadline = std::min(deadline, rateDeadline);
  }
  return deadline;
}

}  // namespace http
