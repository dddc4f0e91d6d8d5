#include "CredentialCache.h"

#include "base/Sodium.h"
#include "store/CaseFold.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace dav {
namespace {

static_assert(crypto_generichash_KEYBYTES == 32 && crypto_generichash_BYTES == 32);

// What a hash is of, written first, so that a credential key and a stored form's digest are never
// the hash of the same bytes.
constexpr unsigned char kCredentialDomain = 1;
constexpr unsigned char kStoredFormDomain = 2;

void hashLengthPrefixed(crypto_generichash_state& state, std::string_view text) {
  std::array<unsigned char, 8> length{};
  std::uint64_t n = text.size();
  for (auto& byte : length) {
    byte = static_cast<unsigned char>(n & 0xFF);
    n >>= 8;
  }
  crypto_generichash_update(&state, length.data(), length.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                            text.size());
}

}  // namespace

std::size_t CredentialCache::DigestHash::operator()(const Digest& digest) const {
  // The digest is a keyed hash already: any of its bytes are as good as a hash of them.
  std::size_t value = 0;
  std::memcpy(&value, digest.data(), sizeof value);
  return value;
}

CredentialCache::CredentialCache(std::size_t capacity, std::chrono::steady_clock::duration ttl,
                                 Clock clock)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      ttl_(ttl),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
  base::initSodium();
  crypto_generichash_keygen(hashKey_.data());
}

CredentialCache::~CredentialCache() {
  sodium_memzero(hashKey_.data(), hashKey_.size());
}

CredentialCache::Digest CredentialCache::credentialKey(std::string_view name,
                                                       std::string_view password) const {
  crypto_generichash_state state;
  crypto_generichash_init(&state, hashKey_.data(), hashKey_.size(), crypto_generichash_BYTES);
  crypto_generichash_update(&state, &kCredentialDomain, 1);
  hashLengthPrefixed(state, store::caseFoldedKey(name));
  hashLengthPrefixed(state, password);
  Digest digest;
  crypto_generichash_final(&state, digest.data(), digest.size());
  sodium_memzero(&state, sizeof state);
  return digest;
}

CredentialCache::Digest CredentialCache::storedFormDigest(std::string_view storedForm) const {
  crypto_generichash_state state;
  crypto_generichash_init(&state, hashKey_.data(), hashKey_.size(), crypto_generichash_BYTES);
  crypto_generichash_update(&state, &kStoredFormDomain, 1);
  hashLengthPrefixed(state, storedForm);
  Digest digest;
  crypto_generichash_final(&state, digest.data(), digest.size());
  sodium_memzero(&state, sizeof state);
  return digest;
}

std::optional<std::string> CredentialCache::find(
    std::string_view name, std::string_view password,
    const std::optional<std::string>& currentStoredForm) {
  const Digest key = credentialKey(name, password);
  const std::optional<Digest> current =
      currentStoredForm ? std::optional(storedFormDigest(*currentStoredForm)) : std::nullopt;
  const auto now = clock_();
  base::MutexLock lock(mutex_);
  const auto found = byKey_.find(key);
  if (found == byKey_.end()) return std::nullopt;
  const Entries::iterator entry = found->second;
  if (now >= entry->expires || !current ||
      sodium_memcmp(current->data(), entry->storedFormDigest.data(), current->size()) != 0) {
    erase(entry);
    return std::nullopt;
  }
  entry->checked = now;
  entries_.splice(entries_.begin(), entries_, entry);
  return entry->account;
}

std::optional<std::string> CredentialCache::findRecent(std::string_view name,
                                                       std::string_view password) {
  const Digest key = credentialKey(name, password);
  const auto now = clock_();
  base::MutexLock lock(mutex_);
  const auto found = byKey_.find(key);
  if (found == byKey_.end()) return std::nullopt;
  const Entries::iterator entry = found->second;
  if (now >= entry->expires || now - entry->checked >= kRecheckInterval) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, entry);
  return entry->account;
}

void CredentialCache::remember(std::string_view name, std::string_view password,
                               std::string_view account, std::string_view storedForm) {
  const auto now = clock_();
  Entry fresh{credentialKey(name, password), std::string(account), store::caseFoldedKey(account),
              storedFormDigest(storedForm),  now + ttl_,           now};
  base::MutexLock lock(mutex_);
  if (const auto found = byKey_.find(fresh.key); found != byKey_.end()) erase(found->second);
  if (entries_.size() >= capacity_) erase(std::prev(entries_.end()));
  entries_.push_front(std::move(fresh));
  byKey_.emplace(entries_.front().key, entries_.begin());
}

void CredentialCache::forget(std::string_view account) {
  const std::string accountKey = store::caseFoldedKey(account);
  base::MutexLock lock(mutex_);
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    const auto next = std::next(entry);
    if (entry->accountKey == accountKey) erase(entry);
    entry = next;
  }
}

std::size_t CredentialCache::size() const {
  base::MutexLock lock(mutex_);
  return entries_.size();
}

std::string CredentialCache::heldBytesForTest() const {
  base::MutexLock lock(mutex_);
  std::string bytes;
  for (const Entry& entry : entries_) {
    bytes.append(entry.key.begin(), entry.key.end());
    bytes += entry.account;
    bytes += entry.accountKey;
    bytes.append(entry.storedFormDigest.begin(), entry.storedFormDigest.end());
  }
  return bytes;
}

void CredentialCache::erase(Entries::iterator entry) {
  byKey_.erase(entry->key);
  entries_.erase(entry);
}

}  // namespace dav
