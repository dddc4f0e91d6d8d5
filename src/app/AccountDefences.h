// What the sign-in and registration dialogs share across sessions: the pool that hashes
// passwords, off the sessions' workers, and the limits on attempts.
#pragma once

#include "AttemptLimits.h"
#include "ServerModule.h"

#include "ui/session/TaskPool.h"

namespace app {

struct AccountDefences {
  // Takes the hashing pool's size and queue and the registration limit from `config`; the pool
  // gets at least one thread and at most one per core.
  explicit AccountDefences(const ServerConfig& config);

  // A sign-in attempt for the name whose key is `account` (store::caseFoldedKey) from
  // `address` starts: counts it as failed under the name's keys below and returns how long it
  // is held back, the longest of their delays and the address's. `knownBrowser`: the browser
  // has been signed in as the name before, and is held back by its address's delay alone.
  std::chrono::milliseconds signInStarts(const std::string& account, const std::string& address,
                                         bool knownBrowser, Clock::time_point now);
  // The attempt that signInStarts() counted never had its password checked.
  void signInWithdrawn(const std::string& account, const std::string& address);
  // The attempt's password was wrong: the address counts a failure now.
  void signInFailed(const std::string& address, Clock::time_point now);
  // The attempt signed in: the name's failures are forgiven, from everywhere and from the
  // address; the address keeps those on other names.
  void signedIn(const std::string& account, const std::string& address);

  ui::TaskPool hashing;
  // Failed sign-ins. Those of a name are counted as they start, before the password is checked,
  // so that guesses sent at once on one name hold each other back; those of an address once
  // they have failed, so that the sign-ins of a whole office behind one address at the start of
  // a day do not hold each other back while they wait for their hashes. Names are case-folded
  // and counted whether an account has them. Past the free failures the delays run from 1 s,
  // doubling:
  // - per client address and name: five free, then up to 30 s: one guesser on one account;
  // - per client address, whatever the name: twenty free, then up to 30 s;
  // - per name, from every address: five free, then 2 s at most, so that anyone's failures
  //   cost the account's owner little.
  // A browser that has been signed in as the name before is held back by its address's
  // failures only: others' failures on the name do not reach it.
  FailureDelays failuresByAddressAndAccount;
  FailureDelays failuresByAddress;
  FailureDelays failuresByAccount;
  WindowedLimit registrationsByAddress;  // accounts added
};

}  // namespace app
