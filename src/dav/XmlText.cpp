/*
 * Escapes text so that an XML parser reads back the same characters, and replaces what XML 1.0
 * cannot hold with U+FFFD. Both public functions run one scan, which copies unchanged stretches
 * whole and stops only at bytes that need a substitute.
 */
#include "XmlText.h"

#include "base/Utf8.h"

namespace dav {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The reference for an ASCII byte that must not stand as itself, or nothing.
std::string_view referenceFor(char c, bool inAttribute) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    // A parser turns a literal carriage return into a line feed; the reference survives. In
    // attributes, literal line feeds and tabs would likewise become spaces.
    case '\r':
      return "&#13;";
    case '"':
      return inAttribute ? "&quot;" : "";
    case '\n':
      return inAttribute ? "&#10;" : "";
    case '\t':
      return inAttribute ? "&#9;" : "";
    default:
      return "";
  }
}

bool isForbiddenControl(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// For "a<b" the scan stops at 1, appends "a" and "&lt;", sets plain to 2, and the final append
// adds "b".
void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  std::size_t plain = 0;  // where the run of bytes that stand as themselves began
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const std::string_view reference = referenceFor(text[i], inAttribute);
      if (reference.empty() && !isForbiddenControl(c)) {
        ++i;
        continue;
      }
      out.append(text.substr(plain, i - plain));
      out.append(reference.empty() ? kReplacement : reference);
      plain = ++i;
      continue;
    }
    const std::size_t length = base::utf8SequenceLength(text.substr(i));
    // U+FFFE and U+FFFF are valid UTF-8 but not XML characters. Testing the length first keeps the
    // index reads inside the text.
    const bool nonCharacter = length == 3 && c == 0xEF && text[i + 1] == '\xBF' &&
                              (text[i + 2] == '\xBE' || text[i + 2] == '\xBF');
    if (length != 0 && !nonCharacter) {
      i += length;
      continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(kReplacement);
    // A length of 0 skips one byte, so scanning resumes at the very next one.
    i += length == 0 ? 1 : length;
    plain = i;
  }
  out.append(text.substr(plain));
}

}  // namespace

void appendEscapedText(std::string& out, std::string_view text) {
  appendEscaped(out, text, false);
}

void appendEscapedAttribute(std::string& out, std::string_view text) {
  appendEscaped(out, text, true);
}

}  // namespace dav
