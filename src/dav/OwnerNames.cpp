/*
 * Maps an owner's name to a path segment and back, one spelling for each name. ownerSegment()
 * escapes what a segment cannot hold, and ownerOfSegment() decodes, then encodes the result again
 * and refuses a segment that differs.
 */
#include "OwnerNames.h"

#include "base/Utf8.h"

namespace dav {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool escapedByte(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%';
}

void appendEscape(std::string& out, unsigned char c) {
  out += '%';
  // High half first: '/' is 0x2F and becomes "%2F".
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what ownerSegment writes
}

}  // namespace

std::string ownerSegment(std::string_view owner) {
  // A lone "%" can stand for the empty name because every other escape has two digits after it.
  if (owner.empty()) return "%";
  if (owner == ".") return "%2E";
  if (owner == "..") return "%2E%2E";
  std::string out;
  out.reserve(owner.size());
  while (!owner.empty()) {
    std::size_t length = base::utf8SequenceLength(owner);
    const auto c = static_cast<unsigned char>(owner.front());
    // Length 0 marks bytes that are not valid UTF-8; one byte is escaped and reading resumes at
    // the next.
    if (length == 0 || escapedByte(c)) {
      appendEscape(out, c);
      length = 1;
    } else {
      out += owner.substr(0, length);
    }
    owner.remove_prefix(length);
  }
  return out;
}

std::optional<std::string> ownerOfSegment(std::string_view segment) {
  if (segment == "%") return std::string();
  std::string owner;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      owner += segment[i];
      continue;
    }
    // Both digits must be there: "%4" is refused.
    if (i + 2 >= segment.size()) return std::nullopt;
    const int high = hexValue(segment[i + 1]);
    const int low = hexValue(segment[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    owner += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Only the one spelling that ownerSegment gives: "%41" is not another name for "A".
  if (ownerSegment(owner) != segment) return std::nullopt;
  return owner;
}

}  // namespace dav
