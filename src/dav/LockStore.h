// The WebDAV write locks, kept in the database (tbDavLock) so that every server on it sees the
// same ones. A lock is named by its root: the path of a DavPath below the mount as text,
// "/我的文件/文档/a.txt" ('/' before each segment, none at the end; "" for the mount itself).
// Paths compare without regard to letter case, by the store's case folding, as the tree's names
// do. A lock covers its root and, with depth infinity, everything below it.
//
// The same path below 我的文件 names another resource for each account (each sees its own
// entries there), so a lock rooted there is the account's alone: the calls that take an account
// see such a lock only for the account that took it (letter case aside), and it is never in
// another account's way. A lock anywhere else (公共资源, the mount) is everyone's.
//
// Every call runs on the connection it was given and throws store::StoreError when the store
// fails; a grant that fails has granted nothing. Expired locks are never answered, and a grant
// removes them.
#pragma once

#include "DavPath.h"
#include "Lock.h"
#include "store/Database.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

// Seconds since 1970-01-01 UTC, as the locks' expiry is kept.
using LockClock = std::chrono::sys_seconds;

struct StoredLock {
  std::string token;    // "urn:uuid:" and a random version 4 UUID
  std::string root;     // the path the LOCK named, as it named it
  std::string account;  // who took it: only this account may submit the token
  LockScope scope = LockScope::Exclusive;
  bool depthInfinity = false;
  std::string ownerXml;  // the DAV:owner content the LOCK sent (contentFragment); may be empty
  LockClock expires{};

  bool operator==(const StoredLock&) const = default;
};

// The text of a DavPath as the locks name it, and back (the segments hold no '/').
std::string lockPath(const DavPath& path);
DavPath davPathOf(std::string_view lockPath);

// Whether `lock` covers `path`: it is the lock's root, or lies below a root of depth infinity.
bool covers(const StoredLock& lock, std::string_view path);
// Whether `account` sees `lock`: the lock lies outside 我的文件, or the account took it.
bool seenBy(const StoredLock& lock, std::string_view account);

// The lock as lockdiscovery and the LOCK answer tell it, with the time left at `now`.
ActiveLock activeLock(const StoredLock& lock, LockClock now);

struct LockGrant {
  // The new lock; none when a lock in the way refused it.
  std::optional<StoredLock> lock;
  // When refused: the locks in the way, by root.
  std::vector<StoredLock> conflicts;
};

enum class UnlockOutcome {
  Unlocked,
  // No lock of that token covers the path (or it has expired): 409 Conflict with
  // lock-token-matches-request-uri, as RFC 4918 9.11.1 says.
  NoSuchLock,
  // The lock covers the path but another account took it: 403 Forbidden.
  NotOwner,
};

class LockStore {
 public:
  explicit LockStore(store::Database& database) : database_(database) {}

  // A new lock on `root` for `timeout` from `now`, unless another lock is in the way: an
  // exclusive lock is refused beside any lock, a shared one beside an exclusive one, where "beside"
  // is a lock on the root itself, a depth-infinity lock on a collection above it, and, for a
  // depth-infinity request, a lock anywhere below the root, of the locks `account` sees. The
  // account's own locks are in the way too. The check and the insert are one transaction that only
  // one grant at a time runs, on every server of the database, so two grants at once cannot both
  // win. Removes the expired locks first.
  LockGrant grant(std::string_view root, bool depthInfinity, LockScope scope,
                  std::string_view ownerXml, std::string_view account, std::chrono::seconds timeout,
                  LockClock now);

  // Gives the lock of `token` a new expiry of `timeout` from `now` and returns it, when that lock
  // has not expired, covers `path` (a refresh may name a member of a locked collection) and was
  // taken by `account` (letter case aside); otherwise changes nothing and returns none.
  std::optional<StoredLock> refresh(std::string_view token, std::string_view path,
                                    std::string_view account, std::chrono::seconds timeout,
                                    LockClock now);

  // Removes the lock of `token` when it covers `path` and `account` took it. Another account's
  // lock below 我的文件 is no lock of the path that account names: NoSuchLock.
  UnlockOutcome unlock(std::string_view token, std::string_view path, std::string_view account,
                       LockClock now);

  // The locks `account` sees that cover `path`, by root: on it, or depth infinity on a
  // collection above it.
  std::vector<StoredLock> locksCovering(std::string_view path, std::string_view account,
                                        LockClock now);
  // The locks `account` sees whose root lies below `path` (not on it), by root.
  std::vector<StoredLock> locksBelow(std::string_view path, std::string_view account,
                                     LockClock now);
  // The lock of `token`, if it has not expired, whoever took it.
  std::optional<StoredLock> lockOf(std::string_view token, LockClock now);

  // Removes the locks `account` sees rooted at `path` or below it (what goes with a DELETE, or a
  // MOVE's source), expired or not, and returns how many.
  std::int64_t removeAt(std::string_view path, std::string_view account);
  // Removes the locks that have expired by `now` and returns how many.
  std::int64_t sweep(LockClock now);

 private:
  store::Database& database_;
};

// A new lock token: "urn:uuid:" and a version 4 UUID of libsodium's random bytes.
std::string newLockToken();

}  // namespace dav
