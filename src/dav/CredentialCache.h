// The sign-ins the WebDAV door verified lately, so that a client which sends its Basic
// credentials with every request costs one argon2id verification (store::CheckPassword, tens of
// milliseconds) per account and time to live, not one per request.
//
// What it holds. An entry is found by a keyed hash (BLAKE2b, crypto_generichash, under a random
// key made once per cache and never shown) of the name folded by the store's rule and the
// password, each prefixed by its length, so that no two (name, password) pairs share a key by
// being joined differently. Beside the key an entry holds the account's name as stored, the same
// name folded, the time it expires, and a keyed hash of the stored password form it was
// verified against: not the form itself, which for an older installation's account is the clear
// password. So the cache holds no password and nothing from which one could be read back; one
// who could read the process's memory, the hash key included, could test guesses at a password
// against an entry quickly, but could as well read the passwords off the requests.
//
// Why an entry goes. It lives at most `ttl` from its remember(), however often it is found; it
// goes at once when find() sees that the account's stored form is no longer the one verified
// (the password was changed, by this process or another such as `netdisk user passwd`) or that
// the account is gone; forget() drops an account's entries; and past `capacity` entries the
// least recently found or remembered one goes.
//
// How often the account's row is read. findRecent() answers without the stored form for
// kRecheckInterval after an entry was remembered or last compared with the row by find(), so
// that a client sending many requests a second costs one read of its account's row a second,
// not one per request. So a password changed, or an account deleted, by another process ends
// its cached sign-ins within that second; this process's own changes end them at once
// (forget()).
//
// Every call may come from any thread at once; each takes the cache's one lock for a few hash
// computations and a map lookup (forget() walks every entry).
#pragma once

#include "base/Mutex.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dav {

class CredentialCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kRecheckInterval{1};

  // Holds at most `capacity` entries (at least one), each for `ttl`, by the time `clock` tells
  // (steady_clock::now when none is given). Throws std::runtime_error when libsodium cannot be
  // initialised.
  CredentialCache(std::size_t capacity, std::chrono::steady_clock::duration ttl, Clock clock = {});
  ~CredentialCache();
  CredentialCache(const CredentialCache&) = delete;
  CredentialCache& operator=(const CredentialCache&) = delete;

  // The account's name as stored when `name` (compared by the store's rule, as
  // store::sql::kAccountsByName finds an account) and `password` (compared byte for byte) were
  // remembered less than `ttl` ago against the stored password form `currentStoredForm`, which
  // the caller has just read from the account's row (std::nullopt when no account has the
  // name). A hit counts as the entry's latest use. When the entry has expired, or
  // `currentStoredForm` is not the form it was verified against, the entry is erased and the
  // answer is std::nullopt, as it is when there is no entry: the caller then verifies the
  // password itself.
  std::optional<std::string> find(std::string_view name, std::string_view password,
                                  const std::optional<std::string>& currentStoredForm)
      EXCLUDES(mutex_);

  // The account's name as stored when `name` and `password` (compared as find() compares them)
  // were remembered, or last found by find(), less than kRecheckInterval ago and have not
  // expired; a hit counts as the entry's latest use. Else std::nullopt, the entry kept: the
  // caller then reads the account's row and asks find().
  std::optional<std::string> findRecent(std::string_view name, std::string_view password)
      EXCLUDES(mutex_);

  // Records that `password` is the password of `account` (its name as stored, which `name`
  // names by the store's rule), verified now against the stored form `storedForm` by
  // store::CheckPassword; call it only after a check that succeeded. Replaces an entry of the
  // same name and password, and when the cache is full first drops the least recently used one.
  void remember(std::string_view name, std::string_view password, std::string_view account,
                std::string_view storedForm) EXCLUDES(mutex_);

  // Drops every entry of `account`, compared by the store's rule (the accounts' key column,
  // store::caseFoldedKey): for a password this process changed or an account it deleted, so
  // that no later find() needs the caller's stored form to tell.
  void forget(std::string_view account) EXCLUDES(mutex_);

  // How many entries the cache holds now.
  std::size_t size() const EXCLUDES(mutex_);

  // Every byte the entries hold, keys, names and digests, one after another: for the tests that
  // look for a password there.
  std::string heldBytesForTest() const EXCLUDES(mutex_);

 private:
  using Digest = std::array<unsigned char, 32>;
  struct DigestHash {
    std::size_t operator()(const Digest& digest) const;
  };
  struct Entry {
    Digest key;
    std::string account;
    std::string accountKey;  // store::caseFoldedKey(account)
    Digest storedFormDigest;
    std::chrono::steady_clock::time_point expires;
    std::chrono::steady_clock::time_point checked;  // last compared with the stored form
  };
  using Entries = std::list<Entry>;  // the most recently used first

  Digest credentialKey(std::string_view name, std::string_view password) const;
  Digest storedFormDigest(std::string_view storedForm) const;
  void erase(Entries::iterator entry) REQUIRES(mutex_);

  const std::size_t capacity_;
  const std::chrono::steady_clock::duration ttl_;
  const Clock clock_;
  std::array<unsigned char, 32> hashKey_{};  // set once by the constructor, then only read

  mutable base::Mutex mutex_;
  Entries entries_ GUARDED_BY(mutex_);
  std::unordered_map<Digest, Entries::iterator, DigestHash> byKey_ GUARDED_BY(mutex_);
};

}  // namespace dav
