/*
 * Grants, finds, renews and drops WebDAV locks kept as database rows. The queries fetch rows by
 * path or token and a time; covers(), seenBy() and the folded keys then decide in C++ which of
 * them count. grant() gathers the locks beside a new one through locksCovering() and locksBelow()
 * and inserts only when none conflicts, inside one transaction, while refresh() and unlock() start
 * from lockOf() and check path and account before they write. Times go to the database as whole
 * seconds since the epoch.
 */
#include "LockStore.h"

#include "TreeNames.h"

#include "base/Sodium.h"
#include "store/CaseFold.h"
#include "store/DavStatements.h"
#include "store/Transaction.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace dav {
namespace {

constexpr const char* kExclusive = "exclusive";
constexpr const char* kShared = "shared";
constexpr const char* kInfinity = "infinity";

// The statements' parameter for the path and what lies below it.
std::string under(std::string_view path) {
  // The closing slash ends the last name, so "/a" becomes "/a/", which is no prefix of "/ab/"; the
  // mount "" becomes "/".
  return std::string(path) + "/";
}

std::int64_t secondsOf(LockClock time) {
  return time.time_since_epoch().count();
}

// One row in the columns of kDavLocksUnder.
StoredLock lockOfRow(const std::vector<store::Value>& row) {
  // The statements for locks above a path and by token are read through here as well, so they must
  // select the same columns in the same order. A scope other than "shared" reads as exclusive, and
  // a depth other than "infinity" as depth 0.
  return {.token = row.at(0).asText(),
          .root = row.at(1).asText(),
          .account = row.at(2).asText(),
          .scope = row.at(3).asText() == kShared ? LockScope::Shared : LockScope::Exclusive,
          .depthInfinity = row.at(4).asText() == kInfinity,
          .ownerXml = row.at(5).asText(),
          .expires = LockClock(std::chrono::seconds(row.at(6).asInt()))};
}

std::vector<StoredLock> locksOf(const store::Rows& rows) {
  std::vector<StoredLock> locks;
  locks.reserve(rows.rows.size());
  for (const auto& row : rows.rows) locks.push_back(lockOfRow(row));
  return locks;
}

bool sameAccount(std::string_view a, std::string_view b) {
  return store::compareCaseFolded(a, b) == 0;
}

// "/我的文件" or a path below it.
bool isOwnSide(std::string_view path) {
  // The name must end right after kOwnFolder or go on with '/', so a sibling whose name merely
  // begins with it is not the own side. The size test comes first and keeps the index in range.
  if (!path.starts_with('/')) return false;
  const std::string_view rest = path.substr(1);
  return rest.starts_with(kOwnFolder) &&
         (rest.size() == kOwnFolder.size() || rest[kOwnFolder.size()] == '/');
}

void keepSeen(std::vector<StoredLock>& locks, std::string_view account) {
  std::erase_if(locks, [&](const StoredLock& lock) { return !seenBy(lock, account); });
}

}  // namespace

std::string lockPath(const DavPath& path) {
  std::string text;
  for (const auto& segment : path.segments) {
    text += '/';
    text += segment;
  }
  return text;
}

// Each turn takes the text between the slash at `start` and the next one: "/a/b" gives "a" from 0
// to 2, then "b" from 2 to 4. The character at 0 is skipped unchecked, so the text must begin with
// '/'; "" gives no segments.
DavPath davPathOf(std::string_view lockPath) {
  DavPath path;
  std::size_t start = 0;
  while (start < lockPath.size()) {
    const std::size_t slash = lockPath.find('/', start + 1);
    const std::size_t end = slash == std::string_view::npos ? lockPath.size() : slash;
    path.segments.emplace_back(lockPath.substr(start + 1, end - start - 1));
    start = end;
  }
  return path;
}

// Both sides are folded before sizes are compared, because folding may change a length. The slash
// test keeps a root "/a" from covering "/ab" while it covers "/a/b"; a root "" of depth infinity
// covers "/a", since that key has '/' at index 0.
bool covers(const StoredLock& lock, std::string_view path) {
  const std::string root = store::caseFoldedKey(lock.root);
  const std::string key = store::caseFoldedKey(path);
  if (key == root) return true;
  return lock.depthInfinity && key.size() > root.size() && key.starts_with(root) &&
         key[root.size()] == '/';
}

bool seenBy(const StoredLock& lock, std::string_view account) {
  return !isOwnSide(lock.root) || sameAccount(lock.account, account);
}

// A lock already past its expiry is told with 0 seconds left, not a negative time.
ActiveLock activeLock(const StoredLock& lock, LockClock now) {
  return {.scope = lock.scope,
          .depthInfinity = lock.depthInfinity,
          .owner = lock.ownerXml,
          .timeout = std::max(lock.expires - now, std::chrono::seconds(0)),
          .token = lock.token,
          .root = davPathOf(lock.root)};
}

std::string newLockToken() {
  base::initSodium();
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Byte 6 becomes hex digits 12 and 13, so the third group starts with 4: 0xAB turns into 0x4B.
  // Byte 8 opens the fourth group, which then starts with 8, 9, a or b.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  // 32 digits and the terminating zero that sodium_bin2hex writes.
  std::array<char, 33> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  const std::string_view h(hex.data(), 32);
  std::string token = "urn:uuid:";
  token.append(h.substr(0, 8)).append("-").append(h.substr(8, 4)).append("-");
  token.append(h.substr(12, 4)).append("-").append(h.substr(16, 4)).append("-");
  token.append(h.substr(20));
  return token;
}

LockGrant LockStore::grant(std::string_view root, bool depthInfinity, LockScope scope,
                           std::string_view ownerXml, std::string_view account,
                           std::chrono::seconds timeout, LockClock now) {
  store::Transaction transaction(database_);
  // Held before the locks are read: taken later, two grants could each find the way free and both
  // insert.
  database_.execute(store::sql::kHoldDavLockGrants);
  database_.execute(store::sql::kDeleteExpiredDavLocks, {secondsOf(now)});

  // On the root or above it first; what lies below matters only when the new lock would reach down
  // there. locksBelow() leaves out the root's own locks, so none is listed twice.
  std::vector<StoredLock> beside = locksCovering(root, account, now);
  if (depthInfinity) {
    auto below = locksBelow(root, account, now);
    beside.insert(beside.end(), below.begin(), below.end());
  }
  LockGrant result;
  for (auto& lock : beside) {
    // Only shared beside shared passes.
    if (scope == LockScope::Exclusive || lock.scope == LockScope::Exclusive) {
      result.conflicts.push_back(std::move(lock));
    }
  }
  if (!result.conflicts.empty()) return result;

  StoredLock lock{.token = newLockToken(),
                  .root = std::string(root),
                  .account = std::string(account),
                  .scope = scope,
                  .depthInfinity = depthInfinity,
                  .ownerXml = std::string(ownerXml),
                  .expires = now + timeout};
  // The words written here are the ones lockOfRow() compares with. An empty ownerXml is stored as
  // a default Value instead of an empty text.
  database_.execute(
      store::sql::kAddDavLock,
      {lock.token, lock.root, lock.account, scope == LockScope::Shared ? kShared : kExclusive,
       depthInfinity ? kInfinity : "0", ownerXml.empty() ? store::Value() : store::Value(ownerXml),
       secondsOf(lock.expires)});
  transaction.commit();
  // Moved only after the commit, so a commit that throws hands no lock to the caller.
  result.lock = std::move(lock);
  return result;
}

std::optional<StoredLock> LockStore::refresh(std::string_view token, std::string_view path,
                                             std::string_view account, std::chrono::seconds timeout,
                                             LockClock now) {
  auto lock = lockOf(token, now);
  if (!lock || !covers(*lock, path) || !sameAccount(lock->account, account)) return {};
  lock->expires = now + timeout;
  // The statement gets `now` again, because the lock may have gone between lockOf() and this
  // update; no row changed means there is nothing to return.
  if (database_.execute(store::sql::kRefreshDavLock,
                        {secondsOf(lock->expires), lock->token, secondsOf(now)}) == 0) {
    return {};  // it expired or went in the meantime
  }
  return lock;
}

UnlockOutcome LockStore::unlock(std::string_view token, std::string_view path,
                                std::string_view account, LockClock now) {
  const auto lock = lockOf(token, now);
  // seenBy() is asked before the account is compared, so another account's lock on the own side
  // answers NoSuchLock and is not revealed by NotOwner.
  if (!lock || !covers(*lock, path) || !seenBy(*lock, account)) return UnlockOutcome::NoSuchLock;
  if (!sameAccount(lock->account, account)) return UnlockOutcome::NotOwner;
  database_.execute(store::sql::kDeleteDavLock, {lock->token});
  return UnlockOutcome::Unlocked;
}

std::vector<StoredLock> LockStore::locksCovering(std::string_view path, std::string_view account,
                                                 LockClock now) {
  auto locks = locksOf(database_.query(store::sql::kDavLocksAbove, {under(path), secondsOf(now)}));
  // A depth 0 lock on a parent collection drops out here: it covers the parent alone.
  std::erase_if(locks, [&](const StoredLock& lock) { return !covers(lock, path); });
  keepSeen(locks, account);
  return locks;
}

std::vector<StoredLock> LockStore::locksBelow(std::string_view path, std::string_view account,
                                              LockClock now) {
  auto locks = locksOf(database_.query(store::sql::kDavLocksUnder, {under(path), secondsOf(now)}));
  const std::string key = store::caseFoldedKey(path);
  std::erase_if(locks,
                [&](const StoredLock& lock) { return store::caseFoldedKey(lock.root) == key; });
  keepSeen(locks, account);
  return locks;
}

std::optional<StoredLock> LockStore::lockOf(std::string_view token, LockClock now) {
  const auto rows = database_.query(store::sql::kDavLockByToken, {token, secondsOf(now)});
  if (rows.rows.empty()) return {};
  return lockOfRow(rows.rows.front());
}

// Rows are deleted one by one by token, since keepSeen() picks them after the query: other
// accounts' locks under the same own-side path must stay.
std::int64_t LockStore::removeAt(std::string_view path, std::string_view account) {
  // Expired locks are read too: they go with the resource as the others do.
  auto locks = locksOf(database_.query(store::sql::kDavLocksUnder, {under(path), 0}));
  keepSeen(locks, account);
  for (const auto& lock : locks) database_.execute(store::sql::kDeleteDavLock, {lock.token});
  return static_cast<std::int64_t>(locks.size());
}

std::int64_t LockStore::sweep(LockClock now) {
  return database_.execute(store::sql::kDeleteExpiredDavLocks, {secondsOf(now)});
}

}  // namespace dav
