// LOCK and UNLOCK (RFC 4918 9.10 and 9.11): write locks, exclusive or shared, of depth 0 or
// infinity, kept in the store (LockStore.h) so that every server of the database sees them.
//
// Only what lies in 我的文件 can be locked (the mount and 公共资源 answer 403): a lock guards a
// write, and nothing else is written. A LOCK of a name that is not there makes an empty entry
// of it (RFC 4918 7.3) and answers 201. A LOCK without a body refreshes the lock its If header
// names. UNLOCK with a token that is no lock of the resource answers 409 with
// lock-token-matches-request-uri (RFC 4918 9.11.1); with another account's token, 403.
#include "Headers.h"
#include "Methods.h"
#include "Multistatus.h"
#include "RequestBodies.h"
#include "RequestError.h"
#include "RequestLocks.h"
#include "Tree.h"
#include "TreeNames.h"

namespace dav {

namespace {

namespace bhttp = http::bhttp;

// The time a lock is granted for when the LOCK names none.
constexpr std::chrono::seconds kDefaultLockTimeout{3600};

std::chrono::seconds timeoutOf(const DavRequest& request) {
  const std::string_view value = request.headerValue("Timeout");
  return value.empty() ? kDefaultLockTimeout : parseTimeout(value);
}

bool depthInfinityOf(const DavRequest& request) {
  const std::string_view value = request.headerValue("Depth");
  if (value.empty()) return true;
  const Depth depth = parseDepth(value);
  if (depth == Depth::One) throw RequestError(400, "a LOCK takes Depth 0 or infinity");
  return depth == Depth::Infinity;
}

bool onOwnSide(const Resource& resource) {
  return !resource.path.segments.empty() && resource.path.segments.front() == kOwnFolder;
}

http::Response lockAnswer(const DavRequest& request, unsigned status, const StoredLock& lock,
                          const Resource& resource, LockClock now) {
  ActiveLock active = activeLock(lock, now);
  if (davPathOf(lockPath(resource.path)) == active.root) active.root = resource.path;
  http::Response response = xmlAnswer(request, status, lockBody(active, request.mount));
  std::get<http::StringResponse>(response).set("Lock-Token", "<" + lock.token + ">");
  return response;
}

// A LOCK without a body: the If header names the lock to give a new timeout.
http::Response refresh(DavRequest& request, RequestLocks& locks, const Resource& resource) {
  if (!locks.hasIfHeader()) {
    throw RequestError(400, "a LOCK without a body refreshes a lock, which its If header names");
  }
  if (auto refused = locks.ifRefusal()) return std::move(*refused);
  const auto timeout = timeoutOf(request);
  for (const std::string& token : locks.verdict().tokens) {
    const auto lock =
        locks.store().refresh(token, lockPath(resource.path), request.account, timeout, locks.now());
    if (lock) return lockAnswer(request, 200, *lock, resource, locks.now());
  }
  return plainAnswer(request, 412, "The If header names no lock of yours on this resource.\n");
}

}  // namespace

http::Response lock(DavRequest& request) {
  const auto asked = parseLock(request.body);
  const Resolution found = resolve(request.database, request.account, request.path);
  const Resource& resource = found.resource;
  if (!onOwnSide(resource)) {
    return plainAnswer(request, 403, "Only what lies in 我的文件 can be locked.\n");
  }
  if (!resource.exists() && !(found.parent && found.parent->isPlace())) {
    return plainAnswer(request, 409, "A new name can be locked only in a category or a folder.\n");
  }
  RequestLocks locks(request);
  if (!asked) return refresh(request, locks, resource);

  const bool infinity = depthInfinityOf(request);
  const auto timeout = timeoutOf(request);
  const std::string path = lockPath(resource.path);
  // A new name joins its folder, which the folder's own locks guard.
  const LockedWrite creation{.path = path, .membership = true};
  auto refused = resource.exists() ? locks.ifRefusal() : locks.refusal(std::span(&creation, 1));
  if (refused) return std::move(*refused);

  const LockGrant grant = locks.store().grant(path, infinity, asked->scope, asked->owner,
                                              request.account, timeout, locks.now());
  if (!grant.lock) {
    std::vector<DavPath> roots;
    roots.reserve(grant.conflicts.size());
    for (const auto& conflict : grant.conflicts) roots.push_back(davPathOf(conflict.root));
    return errorAnswer(request, 423, "no-conflicting-lock", roots);
  }
  if (resource.exists()) return lockAnswer(request, 200, *grant.lock, resource, locks.now());
  auto made = makeEmptyEntry(request);
  if (made) {
    locks.store().unlock(grant.lock->token, path, request.account, locks.now());
    return std::move(*made);
  }
  return lockAnswer(request, 201, *grant.lock, resource, locks.now());
}

http::Response unlock(DavRequest& request) {
  const std::string_view header = request.headerValue("Lock-Token");
  if (header.empty()) throw RequestError(400, "an UNLOCK names its lock in a Lock-Token header");
  const std::string token = parseLockToken(header);
  const Resolution found = resolve(request.database, request.account, request.path);
  LockStore store(request.database);
  switch (store.unlock(token, lockPath(found.resource.path), request.account,
                       lockClockOf(request))) {
    case UnlockOutcome::Unlocked:
      return emptyAnswer(request, 204);
    case UnlockOutcome::NotOwner:
      return plainAnswer(request, 403, "That lock is another account's.\n");
    case UnlockOutcome::NoSuchLock:
      break;
  }
  return errorAnswer(request, 409, "lock-token-matches-request-uri");
}

}  // namespace dav
