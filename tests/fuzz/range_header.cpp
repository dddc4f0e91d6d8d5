// Fuzzes the Range header against a body size. The input is the size in decimal, a newline and
// the header's value (without a newline, all of it is the value and the body is empty).
#include "FuzzSupport.h"

#include "http/Range.h"

#include <charconv>
#include <string>

using fuzz::require;
using Kind = http::RangeAnswer::Kind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view header = fuzz::bytesOf(data, size);
  std::uint64_t bodySize = 0;
  if (const auto newline = header.find('\n'); newline != std::string_view::npos) {
    std::from_chars(header.data(), header.data() + newline, bodySize);
    header.remove_prefix(newline + 1);
  }
  const http::RangeAnswer answer = http::parseRange(header, bodySize);
  if (answer.kind != Kind::Part) return 0;

  require(answer.length > 0, "a part holds at least one byte");
  require(answer.first < bodySize && answer.length <= bodySize - answer.first,
          "a part lies within the body");
  // The part written as "first-last", as Content-Range names it, asks for the same part again.
  const std::string plain = "bytes=" + std::to_string(answer.first) + "-" +
                            std::to_string(answer.first + answer.length - 1);
  require(http::parseRange(plain, bodySize) == answer, "a part's own spelling asks for it again");
  return 0;
}
