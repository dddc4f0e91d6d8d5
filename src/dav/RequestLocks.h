// The lock check of one request (LockCheck.h) as the methods make it: the request's If header
// read from all its If lines, tags mapped as Destination headers are (same server, below the
// mount), entity tags those a GET answers, and the refusals written as RFC 4918 has them.
//
//   RequestLocks locks(request);
//   if (auto refusal = locks.refusal({{.path = lockPath(resource.path), .membership = true}}))
//     return std::move(*refusal);
#pragma once

#include "DavRequest.h"
#include "LockCheck.h"
#include "LockStore.h"

#include "http/Message.h"

#include <optional>
#include <span>

namespace dav {

// The time the locks are kept in: the server module's clock, whole seconds.
LockClock lockClockOf(const DavRequest& request);

class RequestLocks {
 public:
  // Reads the If header at once: throws RequestError (400) for a malformed one.
  explicit RequestLocks(DavRequest& request);

  LockStore& store() { return store_; }
  LockClock now() const { return now_; }
  bool hasIfHeader() const { return header_.has_value(); }

  // The If header's verdict, evaluated once.
  const IfVerdict& verdict();

  // The answer that refuses the request's `writes`: 412 Precondition Failed when the If header
  // fails, 423 Locked with lock-token-submitted and the roots of the locks whose tokens it lacks;
  // none when it may go on.
  std::optional<http::Response> refusal(std::span<const LockedWrite> writes);
  // The same for no write at all: only the If header's 412.
  std::optional<http::Response> ifRefusal();

 private:
  DavRequest& request_;
  LockClock now_;
  LockStore store_;
  LockCheck check_;
  std::optional<IfHeader> header_;
  std::optional<IfVerdict> verdict_;
};

}  // namespace dav
