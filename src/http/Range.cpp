/*
 * Turns a Range header into the slice of a body to send. What cannot be read as one bytes range
 * falls back to the whole body, while a well-formed range that selects nothing is unsatisfiable.
 */
#include "Range.h"

#include "Message.h"
#include "base/Ascii.h"

#include <charconv>
#include <optional>

namespace http {
namespace {

std::optional<std::uint64_t> number(std::string_view digits) {
  std::uint64_t value = 0;
  const auto* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // All the text must be digits that fit 64 bits; a sign, trailing characters or an overflow give
  // nothing.
  if (digits.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

RangeAnswer part(std::uint64_t first, std::uint64_t last) {
  return {RangeAnswer::Kind::Part, first, last - first + 1};
}

constexpr RangeAnswer kWhole{};
constexpr RangeAnswer kUnsatisfiable{RangeAnswer::Kind::Unsatisfiable, 0, 0};

RangeAnswer suffix(std::string_view countText, std::uint64_t size) {
  const auto count = number(countText);
  if (!count) return kWhole;
  if (*count == 0 || size == 0) return kUnsatisfiable;
  // The last `count` bytes: 200 of 1000 start at 800 and end at 999. A count beyond the size takes
  // the whole body, still as a part.
  return part(*count >= size ? 0 : size - *count, size - 1);
}

}  // namespace

RangeAnswer parseRange(std::string_view header, std::uint64_t size) {
  header = base::trim(header);
  constexpr std::string_view kUnit = "bytes=";
  if (!base::equalsIgnoringCase(header.substr(0, kUnit.size()), kUnit)) return kWhole;
  const std::string_view spec = base::trim(header.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return kWhole;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return kWhole;
  const std::string_view firstText = base::trim(spec.substr(0, dash));
  const std::string_view lastText = base::trim(spec.substr(dash + 1));
  if (firstText.empty()) return suffix(lastText, size);

  const auto first = number(firstText);
  if (!first) return kWhole;
  // An empty body would wrap size - 1 around; its 0 is never used, since every first is then
  // refused below.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!lastText.empty()) {
    const auto asked = number(lastText);
    if (!asked || *asked < *first) return kWhole;
    // An end past the body is clamped: 900-2000 of 1000 bytes becomes 900 to 999, length 100.
    last = std::min(*asked, last);
  }
  if (*first >= size) return kUnsatisfiable;
  return part(*first, last);
}

}  // namespace http
