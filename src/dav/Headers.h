// The request headers of WebDAV (RFC 4918 section 10) but If (IfHeader.h): pure functions of a
// header's value, which throw RequestError (400) saying what was wrong. Each trims the optional
// white space around the value; a missing header is the caller's to default.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace dav {

enum class Depth { Zero, One, Infinity };

// "0", "1" or "infinity" (without regard to case).
Depth parseDepth(std::string_view value);

// "T" or "F" (without regard to case): whether a COPY or MOVE may replace what is there.
bool parseOverwrite(std::string_view value);

// The longest a lock is granted for without a refresh, "Infinite" included: a client that
// vanishes leaves its locks behind a day at most.
inline constexpr std::chrono::seconds kMaxLockTimeout{24 * 60 * 60};

// The lock time a LOCK asks for: a list of "Second-N" and "Infinite", in the client's order of
// preference, of which the first is taken; "Infinite" and any N past `maximum` give `maximum`,
// and "Second-0" one second. Throws when an entry is neither (an empty value included).
std::chrono::seconds parseTimeout(std::string_view value,
                                  std::chrono::seconds maximum = kMaxLockTimeout);

// The token of "Lock-Token: <token>", without the angle brackets; throws when the value is not
// one Coded-URL holding an absolute URI.
std::string parseLockToken(std::string_view value);

}  // namespace dav
