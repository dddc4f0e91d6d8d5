// What the sign-in and registration dialogs share across sessions: the pool that hashes
// passwords, off the sessions' workers, and the limits on attempts.
#pragma once

#include "AttemptLimits.h"
#include "ServerModule.h"

#include "ui/TaskPool.h"

namespace app {

struct AccountDefences {
  // Takes the hashing pool's size and queue and the registration limit from `config`; the pool
  // gets at least one thread and at most one per core.
  explicit AccountDefences(const ServerConfig& config);

  ui::TaskPool hashing;
  // Failed sign-ins: five free per name (case-folded, whether an account has it), twenty per
  // client address, then a delay from 1 s doubling up to 30 s.
  FailureDelays failuresByAccount;
  FailureDelays failuresByAddress;
  WindowedLimit registrationsByAddress;  // accounts added
};

}  // namespace app
