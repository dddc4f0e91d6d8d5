#include "AccountDefences.h"

#include "base/AvailableCores.h"

#include <algorithm>
#include <string>

namespace app {

namespace {

// How long a hash may wait in the queue, in hashes ahead of it for each thread: about 3 s at
// this machine's 51 ms a hash, well inside the page's patience.
constexpr std::size_t kQueuedHashesPerThread = 64;

// Behind a NAT or a proxy a whole office shares one address: its typing slips add up.
constexpr unsigned kFreeFailuresPerAddress = 20;
// Enough to slow a guesser spread over many addresses, too little to keep the owner out.
constexpr std::chrono::milliseconds kMaxDelayPerAccount{2000};

// Addresses hold no blank, so the pair's key is unambiguous whatever the name.
std::string pairKey(const std::string& account, const std::string& address) {
  return address + ' ' + account;
}

}  // namespace

// A thread on every core, below the sessions' workers (TaskPool::Priority::Background): a
// morning's sign-ins of a whole organisation get every core the clicks leave, and the clicks
// keep theirs.
unsigned defaultHashThreads() {
  return base::availableCores();
}

std::size_t defaultHashQueue() {
  return kQueuedHashesPerThread * defaultHashThreads();
}

AccountDefences::AccountDefences(const ServerConfig& config)
    : hashing(std::clamp(config.hashThreads, 1U, base::availableCores()), config.hashQueue,
              ui::TaskPool::Priority::Background),
      failuresByAddressAndAccount(FailureDelays::Policy{}),
      failuresByAddress(FailureDelays::Policy{.freeFailures = kFreeFailuresPerAddress}),
      failuresByAccount(FailureDelays::Policy{.maxDelay = kMaxDelayPerAccount}),
      registrationsByAddress(config.registrationsPerHour, std::chrono::hours(1)) {}

std::chrono::milliseconds AccountDefences::signInStarts(const std::string& account,
                                                        const std::string& address,
                                                        bool knownBrowser, Clock::time_point now) {
  auto byAddress = failuresByAddress.delayFor(address, now);
  auto byAccount = std::max(failuresByAddressAndAccount.reserve(pairKey(account, address), now),
                            failuresByAccount.reserve(account, now));
  return knownBrowser ? byAddress : std::max(byAddress, byAccount);
}

void AccountDefences::signInWithdrawn(const std::string& account, const std::string& address) {
  failuresByAddressAndAccount.release(pairKey(account, address));
  failuresByAccount.release(account);
}

void AccountDefences::signInFailed(const std::string& address, Clock::time_point now) {
  failuresByAddress.reserve(address, now);
}

void AccountDefences::signedIn(const std::string& account, const std::string& address) {
  failuresByAddressAndAccount.succeeded(pairKey(account, address));
  failuresByAccount.succeeded(account);
}

}  // namespace app
