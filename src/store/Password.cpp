/*
 * Turns passwords into argon2id strings and checks a password against a stored form. A check first
 * asks isHashedForm whether the stored text parses whole as an encoded hash: if so libsodium
 * verifies it, otherwise the two texts are compared through digests. The path for a name without
 * an account runs the same check against a made-up hash. Hashing and verifying share one atomic
 * counter, raised just before each computation.
 */
#include "store/Password.h"

#include "base/Sodium.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace store {
namespace {

std::atomic<std::uint64_t> gArgonComputations{0};

// Consumes `prefix` from the front of `text`.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Checks the form alone and leaves the value unread: "65536" and a lone "0" pass, while "065536",
// eleven digits or no digit fail. `text` moves only on success.
bool takeNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 10 || (digits > 1 && text[0] == '0')) return false;
  text.remove_prefix(digits);
  return true;
}

// Consumes unpadded, canonical base64 of `minBytes` to `maxBytes` bytes, up to the next '$' or
// the end.
bool takeBase64(std::string_view& text, std::size_t minBytes, std::size_t maxBytes) {
  // Without a '$', find returns npos, which min turns into the rest of the text; so the salt ends
  // at its '$' and the hash at the end.
  std::size_t length = std::min(text.find('$'), text.size());
  unsigned char decoded[64];
  std::size_t bytes = 0;
  const char* end = nullptr;
  // The size test comes first because the decoder may write up to maxBytes into the buffer. `end`
  // tells where decoding stopped, so a foreign character before the '$' is refused as well.
  if (maxBytes > sizeof decoded ||
      sodium_base642bin(decoded, maxBytes, text.data(), length, nullptr, &bytes, &end,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
      end != text.data() + length || bytes < minBytes)
    return false;
  text.remove_prefix(length);
  return true;
}

// Compares digests, so that neither the contents nor the length of the stored value shows in the
// time taken.
bool equalInConstantTime(std::string_view left, std::string_view right) {
  // Both digests have the same fixed size, which lets sodium_memcmp compare texts of unequal
  // length.
  unsigned char leftDigest[crypto_generichash_BYTES], rightDigest[crypto_generichash_BYTES];
  crypto_generichash(leftDigest, sizeof leftDigest,
                     reinterpret_cast<const unsigned char*>(left.data()), left.size(), nullptr, 0);
  crypto_generichash(rightDigest, sizeof rightDigest,
                     reinterpret_cast<const unsigned char*>(right.data()), right.size(), nullptr,
                     0);
  return sodium_memcmp(leftDigest, rightDigest, sizeof leftDigest) == 0;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
  std::string text(sodium_base64_encoded_len(size, kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, kVariant);
  // The encoded length counts the terminating zero, which must go before more text is appended.
  text.resize(text.find('\0'));
  return text;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  base::initSodium();
  char encoded[crypto_pwhash_STRBYTES];
  ++gArgonComputations;
  if (crypto_pwhash_str_alg(encoded, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("not enough memory to hash a password");
  return encoded;
}

bool CheckPassword(std::string_view password, std::string_view stored) {
  base::initSodium();
  if (!isHashedForm(stored)) return equalInConstantTime(password, stored);
  // The verifier reads up to a terminating zero, which a string_view need not have.
  std::string encoded(stored);
  ++gArgonComputations;
  return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

bool checkPasswordOfNoAccount(std::string_view password) {
  // HashPassword's limits with a random salt and a random digest, which no password produces.
  static const std::string nobody = [] {
    // Runs once, on the first call, and draws random bytes before CheckPassword gets to its own
    // initialisation.
    base::initSodium();
    unsigned char salt[16], digest[32];
    randombytes_buf(salt, sizeof salt);
    randombytes_buf(digest, sizeof digest);
    // The limit is in bytes but m counts KiB: 64 MiB becomes m=65536.
    return "$argon2id$v=19$m=" + std::to_string(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024) +
           ",t=" + std::to_string(crypto_pwhash_OPSLIMIT_INTERACTIVE) + ",p=1$" +
           base64(salt, sizeof salt) + "$" + base64(digest, sizeof digest);
  }();
  CheckPassword(password, nobody);
  return false;
}

bool isHashedForm(std::string_view stored) {
  std::string_view rest = stored;
  return take(rest, "$argon2id$v=19$m=") && takeNumber(rest) && take(rest, ",t=") &&
         takeNumber(rest) && take(rest, ",p=") && takeNumber(rest) && take(rest, "$") &&
         takeBase64(rest, 8, 64) && take(rest, "$") && takeBase64(rest, 16, 64) && rest.empty();
}

std::uint64_t argonComputations() {
  return gArgonComputations.load();
}

}  // namespace store
