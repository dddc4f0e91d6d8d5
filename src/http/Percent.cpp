/*
 * Decodes and encodes %XX escapes byte by byte, with no regard to character sets. Decoding and the
 * search for leftover escapes share one test of what an escape is, so they cannot disagree. Both
 * encoders run the same loop and differ only in the predicate that says which bytes stay as they
 * are.
 */
#include "Percent.h"

#include <cstring>

namespace http {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isEscapeAt(std::string_view text, std::size_t i) {
  // The length test comes first and keeps both digit reads inside the text: "%41" passes at 0
  // since 2 < 3, "%4" does not.
  return i + 2 < text.size() && text[i] == '%' && hexValue(text[i + 1]) >= 0 &&
         hexValue(text[i + 2]) >= 0;
}

bool isAlphaNumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isAttrChar(unsigned char c) {
  // strchr also finds the terminating NUL, so without the zero test a NUL byte would pass
  // unescaped.
  return isAlphaNumeric(c) || (c != 0 && std::strchr("!#$&+-.^_`|~", c) != nullptr);
}

bool isUnreserved(unsigned char c) {
  return isAlphaNumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Escapes, upper-case hex, every byte that `keeps` does not pass through.
std::string percentEncode(std::string_view text, bool (*keeps)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so that bytes from 0x80 up index kHex correctly: 0xC3 gives 12 and 3, hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (keeps(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (!isEscapeAt(text, i)) return std::nullopt;
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      // The loop's own step skips the third character of the escape.
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool containsPercentEscape(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isEscapeAt(text, i)) return true;
  }
  return false;
}

std::string percentEncodeAttribute(std::string_view text) {
  return percentEncode(text, isAttrChar);
}

std::string percentEncodeSegment(std::string_view text) {
  return percentEncode(text, isUnreserved);
}

}  // namespace http
