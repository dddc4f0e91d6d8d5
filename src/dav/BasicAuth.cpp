#include "BasicAuth.h"

#include "base/Ascii.h"
#include "base/Sodium.h"
#include "base/Utf8.h"

#include <sodium.h>

#include <stdexcept>

namespace dav {
namespace {

constexpr std::string_view kScheme = "Basic";

// The longest padded base64 text that may decode to at most kMaxBasicCredentialBytes bytes, and
// the most bytes it decodes to (two past the cap when the cap is not a multiple of three).
constexpr std::size_t kMaxTokenLength = (kMaxBasicCredentialBytes + 2) / 3 * 4;
constexpr std::size_t kMaxDecodedLength = kMaxTokenLength / 4 * 3;

// A C0 control, DEL, or a C1 control (U+0080 to U+009F, written C2 80 to C2 9F).
bool holdsControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::string_view describe(BasicRefusal refusal) {
  switch (refusal) {
    case BasicRefusal::OtherScheme:
      return "the Authorization scheme is not Basic";
    case BasicRefusal::NotBase64:
      return "the Basic credentials are not base64";
    case BasicRefusal::TooLong:
      return "the Basic credentials are too long";
    case BasicRefusal::NoColon:
      return "the Basic credentials hold no ':'";
    case BasicRefusal::NotUtf8:
      return "the Basic credentials are not UTF-8";
    case BasicRefusal::ControlInName:
      return "the Basic user name holds a control character";
  }
  return "the Basic credentials are refused";
}

std::variant<BasicCredentials, BasicRefusal> parseBasicAuthorization(std::string_view value) {
  const std::string_view v = base::trim(value);
  if (v.size() < kScheme.size() ||
      !base::equalsIgnoringCase(v.substr(0, kScheme.size()), kScheme)) {
    return BasicRefusal::OtherScheme;
  }
  std::string_view token = v.substr(kScheme.size());
  if (!token.empty() && token.front() != ' ') return BasicRefusal::OtherScheme;  // "Basics"
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  if (token.empty()) return BasicRefusal::NotBase64;
  if (token.size() > kMaxTokenLength) return BasicRefusal::TooLong;

  base::initSodium();
  std::string decoded(kMaxDecodedLength, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        token.data(), token.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != token.data() + token.size()) {
    return BasicRefusal::NotBase64;
  }
  if (length > kMaxBasicCredentialBytes) return BasicRefusal::TooLong;
  decoded.resize(length);

  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return BasicRefusal::NoColon;
  // ':' is one byte of its own in UTF-8, so the two halves are well-formed when the whole is.
  if (!base::isValidUtf8(decoded)) return BasicRefusal::NotUtf8;
  const std::string_view name = std::string_view(decoded).substr(0, colon);
  if (holdsControlCharacter(name)) return BasicRefusal::ControlInName;
  return BasicCredentials{std::string(name), decoded.substr(colon + 1)};
}

std::string basicChallenge(std::string_view realm) {
  std::string value = "Basic realm=\"";
  for (const char c : realm) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      throw std::invalid_argument("the realm of the Basic challenge holds a control character");
    }
    if (c == '"' || c == '\\') value += '\\';
    value += c;
  }
  value += "\", charset=\"UTF-8\"";
  return value;
}

}  // namespace dav
