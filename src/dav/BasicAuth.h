// HTTP Basic authentication (RFC 7617) as the WebDAV door signs in: the Authorization header's
// value read into a name and a password, and the challenge that asks for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace dav {

// The most bytes the decoded "name:password" may hold; a longer one is refused unread.
inline constexpr std::size_t kMaxBasicCredentialBytes = 1024;

struct BasicCredentials {
  std::string name;
  std::string password;
};

// Why a header gave no credentials.
enum class BasicRefusal {
  OtherScheme,    // the scheme is not Basic (Bearer, Digest, ...), or there is none
  NotBase64,      // the token is missing, padded wrongly or holds a byte outside base64
  TooLong,        // the decoded text would pass kMaxBasicCredentialBytes
  NoColon,        // the decoded text holds no ':'
  NotUtf8,        // the name or the password is not well-formed UTF-8
  ControlInName,  // the name holds a control character (C0, DEL or C1; NUL included)
};

// What a refusal means, in a few words for the log (never the header's own bytes).
std::string_view describe(BasicRefusal refusal);

// Reads an Authorization header's value: optional spaces and tabs around it, the scheme "Basic"
// without regard to case, one or more spaces, then the credentials in base64 of RFC 4648's
// alphabet with its padding and no white space inside (libsodium's original variant). The
// decoded text splits at its first ':' into the name and the password, either of which may be
// empty; the password may hold ':' and control characters, the name neither. Nothing is trimmed
// or folded inside them: the name is as the client sent it, to be looked up by the store's rule.
std::variant<BasicCredentials, BasicRefusal> parseBasicAuthorization(std::string_view value);

// The WWW-Authenticate value of a 401 that asks for Basic credentials in UTF-8:
// `Basic realm="<realm>", charset="UTF-8"`, with '"' and '\' in the realm written as quoted
// pairs. Throws std::invalid_argument when the realm holds a control character (CR or LF would
// end the header), so a realm from the settings is refused where it is set, not sent.
std::string basicChallenge(std::string_view realm);

}  // namespace dav
