/*
 * Checks how passwords are hashed, compared and recognised. HashPassword makes the stored form,
 * isHashedForm decides whether a stored value is one, and CheckPassword accepts both hashed and
 * clear stored values. A counter of Argon2 computations shows what a check costs.
 */
#include "store/Password.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace store {
namespace {

TEST(PasswordTest, HashRoundTripsAndRefusesOtherPasswords) {
  std::string stored = HashPassword("sesame 开门");
  EXPECT_TRUE(isHashedForm(stored)) << stored;
  EXPECT_TRUE(stored.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << stored;
  EXPECT_TRUE(CheckPassword("sesame 开门", stored));
  // The shorter password is a prefix of the right one and must not match.
  EXPECT_FALSE(CheckPassword("sesame 开", stored));
  EXPECT_FALSE(CheckPassword("", stored));
}

TEST(PasswordTest, EveryCheckOfAHashedFormCostsOneArgonComputationEvenWithoutAnAccount) {
  const std::string stored = HashPassword("pw");
  struct Case {
    const char* what;
    std::function<bool()> check;
  } cases[] = {
      {"right password", [&] { return CheckPassword("pw", stored); }},
      {"wrong password", [&] { return CheckPassword("px", stored); }},
      {"no account", [] { return checkPasswordOfNoAccount("pw"); }},
      {"no account, empty password", [] { return checkPasswordOfNoAccount(""); }},
  };
  for (const auto& c : cases) {
    // The cost is taken as the difference of a running counter and not as time, so the test does
    // not depend on the machine's speed.
    std::uint64_t before = argonComputations();
    bool matched = c.check();
    EXPECT_EQ(matched, std::string(c.what) == "right password") << c.what;
    EXPECT_EQ(argonComputations() - before, 1U) << c.what;
  }
}

TEST(PasswordTest, EachHashHasItsOwnSalt) {
  EXPECT_NE(HashPassword("same"), HashPassword("same"));
}

TEST(PasswordTest, ClearValuesCompareExactly) {
  // Begins like a hash but is not a complete one, so it is compared as clear text and matches
  // itself.
  const std::string fakeHash = "$argon2id$not really a hash";
  EXPECT_TRUE(CheckPassword("", ""));
  EXPECT_FALSE(CheckPassword("x", ""));
  EXPECT_FALSE(CheckPassword("", "x"));
  EXPECT_TRUE(CheckPassword("abc123", "abc123"));
  EXPECT_FALSE(CheckPassword("ABC123", "abc123"));
  EXPECT_FALSE(CheckPassword("abc12", "abc123"));
  EXPECT_TRUE(CheckPassword(fakeHash, fakeHash));
  EXPECT_FALSE(CheckPassword("", fakeHash));
}

TEST(PasswordTest, RecognisesOnlyCompleteArgon2idForms) {
  // 22 base64 characters carry 132 bits, four more than the 16 bytes need.
  const std::string salt = "c2FsdHNhbHRzYWx0c2FsdA";                       // 16 bytes
  // 43 characters carry 258 bits, two more than 32 bytes need; those two must be zero. The final
  // "g" is 100000 in binary, while "h" is 100001 and sets a spare bit.
  const std::string hash = "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";  // 32 bytes
  const std::string valid = "$argon2id$v=19$m=65536,t=2,p=1$" + salt + "$" + hash;
  struct Case {
    std::string stored;
    bool hashed;
  };
  // Each refused form departs from the valid one in a single respect where it can: variant,
  // version, a cost that is empty, zero-padded or absent, padding, trailing characters, or a salt
  // or hash of the wrong length.
  const Case cases[] = {
      {valid, true},
      {"$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + hash, true},
      {"", false},
      {"secret", false},
      {"$argon2id$", false},
      {valid + " ", false},
      {valid + "\n", false},
      {valid.substr(0, valid.size() - 1) + "h", false},  // bits past the last byte set
      {valid + "$", false},
      {valid + "=", false},
      {"$argon2i$v=19$m=65536,t=2,p=1$" + salt + "$" + hash, false},
      {"$argon2id$v=16$m=65536,t=2,p=1$" + salt + "$" + hash, false},
      {"$argon2id$v=19$m=,t=2,p=1$" + salt + "$" + hash, false},
      {"$argon2id$v=19$m=065536,t=2,p=1$" + salt + "$" + hash, false},
      {"$argon2id$v=19$m=65536,t=2$" + salt + "$" + hash, false},
      {"$argon2id$v=19$m=65536,t=2,p=1$" + salt + "=$" + hash, false},
      {"$argon2id$v=19$m=65536,t=2,p=1$" + salt + "$" + hash.substr(0, 8), false},
      {"$argon2id$v=19$m=65536,t=2,p=1$c2Fs$" + hash, false},
      {"$argon2id$v=19$m=65536,t=2,p=1$" + salt + "$" + std::string(88, 'A'), false},
      {"$argon2id$v=19$m=65536,t=2,p=1$" + salt + "!$" + hash.substr(1), false},
      {"$argon2id$v=19$m=65536,t=2,p=1$$" + hash, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isHashedForm(c.stored), c.hashed) << c.stored;
}

}  // namespace
}  // namespace store
