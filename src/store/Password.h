// Stored password forms: argon2id hashes, and the clear values of older installations.
//
// Each argon2id computation holds 64 MiB for tens of milliseconds and takes no lock: callers
// bound how many run at once (the server runs them on a small pool of its own).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// Returns the argon2id encoded form of `password` with a fresh random salt, at libsodium's
// interactive limits (t = 2, m = 64 MiB, p = 1), at least OWASP's m = 19 MiB, t = 2. Throws
// std::runtime_error when the memory for the hash cannot be had.
std::string HashPassword(std::string_view password);

// True when `password` matches `stored`: by argon2id verification when isHashedForm(stored), else
// by exact comparison in constant time (an old installation's clear value).
bool CheckPassword(std::string_view password, std::string_view stored);

// Verifies `password` against a hashed form that no password matches and returns false: costs
// what CheckPassword costs for an account's hashed form, for a name that no account has, so that
// the time taken does not tell whether the name exists.
bool checkPasswordOfNoAccount(std::string_view password);

// True only when `stored` parses completely as an argon2id encoded form:
// $argon2id$v=19$m=<digits>,t=<digits>,p=<digits>$<salt>$<hash>, salt and hash unpadded base64 of
// 8 to 64 and 16 to 64 bytes, numbers of 1 to 10 digits without leading zeros.
bool isHashedForm(std::string_view stored);

// How many argon2id computations (hashes and verifications) the process has run so far.
std::uint64_t argonComputations();

}  // namespace store
