// The check every write of the door passes before it changes anything: the If header, when
// there is one, must hold (else 412 Precondition Failed), and every lock that guards what the
// write changes must have had its token submitted by the account that took it (else 423 Locked
// with `lock-token-submitted` naming the locks' roots). LockCheck.h says what guards what.
#pragma once

#include "DavRequest.h"
#include "LockCheck.h"

#include <optional>
#include <span>

namespace dav {

// The refusal of a write to `writes` (paths as Resource::lockPath gives them), or nothing when
// it may go on. An If header's untagged lists apply to `requestPath`; its tags are read as
// Destination headers are and resolved in the tree. Throws RequestError (400) for a malformed
// If header.
std::optional<http::Response> refusedWrite(DavRequest& request, const std::string& requestPath,
                                           std::span<const LockedWrite> writes);

// Removes the locks rooted at `path` or below it: what goes with a resource deleted or moved.
void dropLocksAt(DavRequest& request, const std::string& path);

// The time the lock store counts by.
LockClock lockNow();

}  // namespace dav
