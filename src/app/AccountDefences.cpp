#include "AccountDefences.h"

#include <algorithm>
#include <string>
#include <thread>

namespace app {

namespace {

unsigned cores() {
  return std::max(1U, std::thread::hardware_concurrency());
}

// Behind a NAT or a proxy a whole office shares one address: its typing slips add up.
constexpr unsigned kFreeFailuresPerAddress = 20;
// Enough to slow a guesser spread over many addresses, too little to keep the owner out.
constexpr std::chrono::milliseconds kMaxDelayPerAccount{2000};

// Addresses hold no blank, so the pair's key is unambiguous whatever the name.
std::string pairKey(const std::string& account, const std::string& address) {
  return address + ' ' + account;
}

}  // namespace

// Half the cores leaves the rest to the sessions' workers while a burst of sign-ins hashes; four
// hashes at once already serve far more sign-ins than one organisation makes.
unsigned defaultHashThreads() {
  return std::clamp(cores() / 2, 1U, 4U);
}

AccountDefences::AccountDefences(const ServerConfig& config)
    : hashing(std::clamp(config.hashThreads, 1U, cores()), config.hashQueue),
      failuresByAddressAndAccount(FailureDelays::Policy{}),
      failuresByAddress(FailureDelays::Policy{.freeFailures = kFreeFailuresPerAddress}),
      failuresByAccount(FailureDelays::Policy{.maxDelay = kMaxDelayPerAccount}),
      registrationsByAddress(config.registrationsPerHour, std::chrono::hours(1)) {}

std::chrono::milliseconds AccountDefences::signInStarts(const std::string& account,
                                                        const std::string& address,
                                                        bool knownBrowser, Clock::time_point now) {
  auto byAddress = failuresByAddress.reserve(address, now);
  auto byAccount = std::max(failuresByAddressAndAccount.reserve(pairKey(account, address), now),
                            failuresByAccount.reserve(account, now));
  return knownBrowser ? byAddress : std::max(byAddress, byAccount);
}

void AccountDefences::signInWithdrawn(const std::string& account, const std::string& address) {
  failuresByAddressAndAccount.release(pairKey(account, address));
  failuresByAddress.release(address);
  failuresByAccount.release(account);
}

void AccountDefences::signedIn(const std::string& account, const std::string& address) {
  failuresByAddressAndAccount.succeeded(pairKey(account, address));
  failuresByAddress.release(address);
  failuresByAccount.succeeded(account);
}

}  // namespace app
