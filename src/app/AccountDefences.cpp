#include "AccountDefences.h"

#include <algorithm>
#include <thread>

namespace app {

namespace {

unsigned cores() {
  return std::max(1U, std::thread::hardware_concurrency());
}

// Behind a NAT or a proxy a whole office shares one address: its typing slips add up.
constexpr unsigned kFreeFailuresPerAddress = 20;

}  // namespace

// Half the cores leaves the rest to the sessions' workers while a burst of sign-ins hashes; four
// hashes at once already serve far more sign-ins than one organisation makes.
unsigned defaultHashThreads() {
  return std::clamp(cores() / 2, 1U, 4U);
}

AccountDefences::AccountDefences(const ServerConfig& config)
    : hashing(std::clamp(config.hashThreads, 1U, cores()), config.hashQueue),
      failuresByAccount(FailureDelays::Policy{}),
      failuresByAddress(FailureDelays::Policy{.freeFailures = kFreeFailuresPerAddress}),
      registrationsByAddress(config.registrationsPerHour, std::chrono::hours(1)) {}

}  // namespace app
