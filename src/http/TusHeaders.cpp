/*
 * Turns the text of upload headers into values or into an error ready to be answered, and writes
 * the server's own headers into an answer. The parsers rest on two strict readers, one for decimal
 * numbers and one for base64, and stop at the first fault. The number reader words its own error,
 * while the base64 reader only reports failure and leaves the sentence to its caller. Nothing is
 * kept between calls, so no order among them is needed.
 */
#include "TusHeaders.h"

#include "HttpDate.h"

#include <limits>

namespace http {
namespace {

// The largest signed value held in an unsigned type: a parsed number can be cast to a signed
// 64-bit offset without turning negative.
constexpr std::uint64_t kLargestNumber = std::numeric_limits<std::int64_t>::max();

TusError badRequest(std::string message) {
  return {bhttp::status::bad_request, std::move(message)};
}

TusParsed<std::uint64_t> parseNumber(std::string_view header, std::string_view value) {
  // Without this test the loop would not run and an empty header would read as 0.
  if (value.empty()) return badRequest(std::string(header) + " is empty");
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      return badRequest(std::string(header) + " is not a non-negative decimal number");
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the sum below cannot pass the limit. With number at
    // 922337203685477580, a next digit of 7 gives a bound of that same number and is taken; an 8
    // lowers the bound by one and is refused.
    if (number > (kLargestNumber - digit) / 10) {
      return badRequest(std::string(header) + " is too large");
    }
    number = number * 10 + digit;
  }
  return number;
}

// The 6-bit value of a base64 digit of the standard alphabet, or -1.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict base64: the standard alphabet in groups of four, "=" padding only at the end, and the
// bits the padding leaves over zero, so that each text is the one spelling of its bytes.
std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Stops at two, so a third "=" stays among the digits and is refused there. With the length a
  // multiple of four, two to four digits remain in the last group, never one.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  const std::string_view digits = text.substr(0, text.size() - padding);
  std::string bytes;
  bytes.reserve(digits.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : digits) {
    const int digit = base64Digit(c);
    if (digit < 0) return std::nullopt;
    // Older bits are left to shift out at the top; at most the low 12 are ever looked at.
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // "QQ==" gives 16 and 16, so bits is 1040: the byte 65 and four zero bits left over. "QR=="
  // gives 1041, the same byte with a leftover of 1, and is refused.
  if ((bits & ((1U << held) - 1)) != 0) return std::nullopt;
  return bytes;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool isKeyCharacter(char c) {
  // Bytes from 0x80 up fail one of the two bounds whether char is signed or not.
  return c > ' ' && c < 0x7F && c != ',';
}

// One `key value` (or `key`) element of Upload-Metadata, spaces around it already gone.
TusParsed<std::pair<std::string, std::string>> parseMetadataPair(std::string_view pair) {
  const std::size_t space = pair.find(' ');
  const std::string_view key = pair.substr(0, space);
  // Doubled and trailing commas end up here too, as their element is empty.
  if (key.empty()) return badRequest("Upload-Metadata holds a pair without a key");
  for (const char c : key) {
    if (!isKeyCharacter(c)) {
      return badRequest("Upload-Metadata holds a key that is not printable ASCII");
    }
  }
  if (space == std::string_view::npos) return std::pair{std::string(key), std::string()};
  // Only the first space separates; a second one stays in the value and fails as base64.
  auto value = decodeBase64(pair.substr(space + 1));
  if (!value) return badRequest("Upload-Metadata holds a value that is not base64");
  return std::pair{std::string(key), std::move(*value)};
}

}  // namespace

std::optional<TusError> checkTusResumable(std::string_view value) {
  if (value == kTusVersion) return std::nullopt;
  if (value.empty()) {
    return TusError{bhttp::status::precondition_failed,
                    "a resumable upload needs Tus-Resumable: " + std::string(kTusVersion)};
  }
  return TusError{bhttp::status::precondition_failed,
                  "this version of Tus-Resumable is not supported; the server speaks " +
                      std::string(kTusVersion)};
}

TusParsed<std::uint64_t> parseUploadOffset(std::string_view value) {
  return parseNumber(kUploadOffsetHeader, value);
}

TusParsed<std::uint64_t> parseUploadLength(std::string_view value) {
  return parseNumber(kUploadLengthHeader, value);
}

TusParsed<std::optional<std::uint64_t>> parseDeclaredLength(
    std::optional<std::string_view> uploadLength, std::optional<std::string_view> deferLength) {
  if (uploadLength && deferLength) {
    return badRequest("Upload-Length and Upload-Defer-Length exclude each other");
  }
  if (deferLength) {
    if (*deferLength != "1") return badRequest("Upload-Defer-Length can only be 1");
    // The outer value is present and the inner one is not, so ok() is true and the caller must
    // still test the inner one before using a length.
    return std::optional<std::uint64_t>();
  }
  if (!uploadLength) return badRequest("Upload-Length or Upload-Defer-Length is needed");
  auto length = parseUploadLength(*uploadLength);
  if (!length.ok()) return std::move(length.error);
  return std::optional<std::uint64_t>(*length.value);
}

TusParsed<TusMetadata> parseUploadMetadata(std::string_view value, std::size_t cap) {
  // Counted before any trimming or decoding, so surrounding spaces use up the cap too.
  if (value.size() > cap) {
    return badRequest("Upload-Metadata is longer than " + std::to_string(cap) + " bytes");
  }
  TusMetadata pairs;
  // A blank header must return here, or the loop would refuse it as a pair without a key.
  if (trimSpaces(value).empty()) return pairs;
  while (true) {
    const std::size_t comma = value.find(',');
    // Splitting at commas first is sound, since neither a key nor base64 may hold one.
    auto pair = parseMetadataPair(trimSpaces(value.substr(0, comma)));
    if (!pair.ok()) return std::move(pair.error);
    // insert() keeps the first entry and reports the clash, so a repeated key is refused even when
    // both values are equal.
    if (!pairs.insert(std::move(*pair.value)).second) {
      return badRequest("Upload-Metadata names a key twice");
    }
    if (comma == std::string_view::npos) return pairs;
    value.remove_prefix(comma + 1);
  }
}

TusParsed<TusChecksum> parseUploadChecksum(std::string_view value) {
  const std::size_t space = value.find(' ');
  if (space == std::string_view::npos) {
    return badRequest("Upload-Checksum is not an algorithm and a digest");
  }
  if (value.substr(0, space) != "sha1") {
    return badRequest("Upload-Checksum names an algorithm other than sha1");
  }
  const auto digest = decodeBase64(value.substr(space + 1));
  TusChecksum checksum;
  // The exact size is what lets the copy below fill the array without running past it; 20 bytes
  // are 27 digits and one "=".
  if (!digest || digest->size() != checksum.sha1.size()) {
    return badRequest("Upload-Checksum's digest is not 20 bytes in base64");
  }
  std::copy(digest->begin(), digest->end(), checksum.sha1.begin());
  return checksum;
}

std::string tusExtensions(bool checksum) {
  std::string extensions = "creation,creation-with-upload,termination,expiration";
  if (checksum) extensions += ",checksum";
  return extensions;
}

void setTusResumable(Fields& fields) {
  fields.set(kTusResumableHeader, kTusVersion);
}

void setTusVersion(Fields& fields) {
  fields.set(kTusVersionHeader, kTusVersion);
}

void setTusDiscovery(Fields& fields, const TusOffer& offer) {
  setTusVersion(fields);
  fields.set(kTusExtensionHeader, tusExtensions(offer.checksum));
  // Tests whether a size is there, not its value: a maximum of 0 is still sent.
  if (offer.maxSize) fields.set(kTusMaxSizeHeader, std::to_string(*offer.maxSize));
  if (offer.checksum) fields.set(kTusChecksumAlgorithmHeader, "sha1");
}

void setUploadExpires(Fields& fields, std::chrono::system_clock::time_point expires) {
  fields.set(kUploadExpiresHeader, formatHttpDate(std::chrono::system_clock::to_time_t(expires)));
}

}  // namespace http
