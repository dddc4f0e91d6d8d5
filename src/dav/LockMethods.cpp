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
#include "Put.h"
#include "RequestBodies.h"
#include "RequestError.h"
#include "Tree.h"
#include "TreeNames.h"
#include "WriteCheck.h"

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
  if (davPathOf(resource.lockPath()) == active.root) active.root = resource.path;
  http::Response response = xmlAnswer(request, status, lockBody(active, request.mount));
  std::get<http::StringResponse>(response).set("Lock-Token", "<" + lock.token + ">");
  return response;
}

// The state tokens an If header names as held (not under Not), in order.
std::vector<std::string> heldTokens(const IfHeader& header) {
  std::vector<std::string> tokens;
  for (const IfGroup& group : header.groups) {
    for (const IfList& list : group.lists) {
      for (const IfCondition& condition : list.conditions) {
        if (condition.kind == IfCondition::Kind::StateToken && !condition.negated) {
          tokens.push_back(condition.value);
        }
      }
    }
  }
  return tokens;
}

// A LOCK without a body: the If header names the lock to give a new timeout.
http::Response refresh(DavRequest& request, const Resource& resource) {
  const std::string_view ifValue = request.headerValue("If");
  if (ifValue.empty()) {
    throw RequestError(400, "a LOCK without a body refreshes a lock, which its If header names");
  }
  const std::string path = resource.lockPath();
  if (auto refused = refusedWrite(request, path, {})) return std::move(*refused);
  const auto timeout = timeoutOf(request);
  const LockClock now = lockNow();
  LockStore store(request.database);
  for (const std::string& token : heldTokens(parseIf(ifValue))) {
    if (const auto lock = store.refresh(token, path, request.account, timeout, now)) {
      return lockAnswer(request, 200, *lock, resource, now);
    }
  }
  return plainAnswer(request, 412, "The If header names no lock of yours on this resource.\n");
}

http::Response conflictAnswer(const DavRequest& request, const LockGrant& grant) {
  std::vector<DavPath> roots;
  roots.reserve(grant.conflicts.size());
  for (const auto& conflict : grant.conflicts) roots.push_back(davPathOf(conflict.root));
  return errorAnswer(request, 423, "no-conflicting-lock", roots);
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
  if (!asked) return refresh(request, resource);

  const bool infinity = depthInfinityOf(request);
  const auto timeout = timeoutOf(request);
  const std::string path = resource.lockPath();
  // A new name is made an empty entry first, as a PUT of no bytes (with the locks of its folder
  // checked); should another client's lock come in between, the entry stays and the LOCK fails.
  bool made = false;
  if (resource.exists()) {
    if (auto refused = refusedWrite(request, path, {})) return std::move(*refused);
  } else {
    http::Response answer = putEmpty(request);
    const unsigned status = std::get<http::StringResponse>(answer).result_int();
    if (status != 201 && status != 204) return answer;
    made = status == 201;
  }
  const LockClock now = lockNow();
  LockStore store(request.database);
  const LockGrant grant =
      store.grant(path, infinity, asked->scope, asked->owner, request.account, timeout, now);
  if (!grant.lock) return conflictAnswer(request, grant);
  return lockAnswer(request, made ? 201 : 200, *grant.lock, resource, now);
}

http::Response unlock(DavRequest& request) {
  const std::string_view header = request.headerValue("Lock-Token");
  if (header.empty()) throw RequestError(400, "an UNLOCK names its lock in a Lock-Token header");
  const std::string token = parseLockToken(header);
  const Resolution found = resolve(request.database, request.account, request.path);
  LockStore store(request.database);
  switch (store.unlock(token, found.resource.lockPath(), request.account, lockNow())) {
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
