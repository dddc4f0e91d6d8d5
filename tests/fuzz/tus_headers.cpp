// Fuzzes the headers of resumable uploads. The input is one header's value, read by every
// parser: a value any of them takes must be what it says it is, in its one spelling.
#include "FuzzSupport.h"

#include "http/TusHeaders.h"

#include <string>

using fuzz::require;

namespace {

std::string encodeBase64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return text;
}

void checkNumber(std::string_view value, const http::TusParsed<std::uint64_t>& parsed) {
  if (!parsed.ok()) {
    require(!parsed.error.message.empty(), "a refusal says why");
    return;
  }
  require(*parsed.value <= 9223372036854775807U, "a number fits an off_t");
  const std::size_t zeros = std::min(value.find_first_not_of('0'), value.size() - 1);
  require(std::to_string(*parsed.value) == value.substr(zeros), "a number reads as written");
}

void checkMetadata(std::string_view value) {
  const auto parsed = http::parseUploadMetadata(value);
  if (!parsed.ok()) return;
  require(value.size() <= http::kTusMetadataCap, "metadata stays within its cap");
  std::string again;
  for (const auto& [key, bytes] : *parsed.value) {
    require(!key.empty() && key.find_first_of(", \t") == std::string::npos,
            "a key is one word without commas");
    if (!again.empty()) again += ',';
    again += key + " " + encodeBase64(bytes);
  }
  const auto reread = http::parseUploadMetadata(again, std::string::npos);
  require(reread.ok() && *reread.value == *parsed.value, "metadata written out reads the same");
}

void checkChecksum(std::string_view value) {
  const auto parsed = http::parseUploadChecksum(value);
  if (!parsed.ok()) return;
  const std::string digest(parsed.value->sha1.begin(), parsed.value->sha1.end());
  require(value == "sha1 " + encodeBase64(digest), "a checksum has one spelling");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value = fuzz::bytesOf(data, size);
  require(!http::checkTusResumable(value) == (value == "1.0.0"), "only 1.0.0 is spoken");
  checkNumber(value, http::parseUploadOffset(value));
  checkNumber(value, http::parseUploadLength(value));
  const auto declared = http::parseDeclaredLength(std::nullopt, value);
  require(declared.ok() == (value == "1"), "a length is deferred only by 1");
  checkMetadata(value);
  checkChecksum(value);
  return 0;
}
