/*
 * Turns the values of the Depth, Overwrite, Timeout and Lock-Token headers into typed results.
 * Each parser trims its value, matches it against the accepted forms and otherwise ends in refuse,
 * which throws a 400 that quotes the offending text. The functions share no state and can be
 * called in any order.
 */
#include "Headers.h"

#include "RequestError.h"

#include "base/Ascii.h"

#include <algorithm>
#include <optional>

namespace dav {
namespace {

// [[noreturn]] lets parseDepth and parseOverwrite end in this call without a return value.
[[noreturn]] void refuse(const std::string& why) {
  throw RequestError(400, why);
}

std::string quoted(std::string_view value) {
  std::string text(1, '"');
  text += value;
  text += '"';
  return text;
}

// One Timeout entry, or nothing when it is neither form.
std::optional<std::chrono::seconds> timeoutEntry(std::string_view entry,
                                                 std::chrono::seconds maximum) {
  if (base::equalsIgnoringCase(entry, "Infinite")) return maximum;
  constexpr std::string_view kSecond = "Second-";
  // The size test also demands at least one character after the prefix; without it a bare
  // "Second-" would pass the digit test below, since all_of is true of an empty range.
  if (entry.size() <= kSecond.size() ||
      !base::equalsIgnoringCase(entry.substr(0, kSecond.size()), kSecond)) {
    return std::nullopt;
  }
  const std::string_view digits = entry.substr(kSecond.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Counted up only as far as the cap, so no number of digits overflows.
  std::chrono::seconds::rep n = 0;
  // With a maximum of 86400, "Second-99999999999" stops at the fifth digit, when n is 99999;
  // "Second-90" runs to the end and gives 90.
  for (const char c : digits) {
    n = n * 10 + (c - '0');
    if (n >= maximum.count()) return maximum;
  }
  return std::chrono::seconds(std::max<std::chrono::seconds::rep>(n, 1));
}

}  // namespace

Depth parseDepth(std::string_view value) {
  const std::string_view v = base::trim(value);
  if (v == "0") return Depth::Zero;
  if (v == "1") return Depth::One;
  if (base::equalsIgnoringCase(v, "infinity")) return Depth::Infinity;
  refuse("Depth must be 0, 1 or infinity, not " + quoted(v));
}

bool parseOverwrite(std::string_view value) {
  const std::string_view v = base::trim(value);
  if (v == "T" || v == "t") return true;
  if (v == "F" || v == "f") return false;
  refuse("Overwrite must be T or F, not " + quoted(v));
}

std::chrono::seconds parseTimeout(std::string_view value, std::chrono::seconds maximum) {
  const std::string_view v = base::trim(value);
  std::optional<std::chrono::seconds> first;
  std::string_view rest = v;
  // The body runs at least once, so an empty value reaches timeoutEntry and is refused, and
  // `first` is set by the time it is read.
  do {
    const std::size_t comma = rest.find(',');
    const std::string_view entry = base::trim(rest.substr(0, comma));
    const std::optional<std::chrono::seconds> seconds = timeoutEntry(entry, maximum);
    if (!seconds) {
      refuse("Timeout entries must be Second-N or Infinite; " + quoted(entry) + " in " + quoted(v) +
             " is neither");
    }
    // Later entries are still checked though their times go unused: "Second-60, soon" is refused,
    // while "Second-60, Infinite" gives 60 seconds.
    if (!first) first = seconds;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    // A trailing comma leaves `rest` empty, which would end the loop as if the list were complete,
    // so it is caught here.
    if (comma != std::string_view::npos && base::trim(rest).empty()) {
      refuse("the Timeout " + quoted(v) + " ends in a comma");
    }
  } while (!rest.empty());
  return *first;
}

std::string parseLockToken(std::string_view value) {
  const std::string_view v = base::trim(value);
  // More than two characters are required, so "<>" is refused and front and back are not called on
  // an empty view.
  const bool coded = v.size() > 2 && v.front() == '<' && v.back() == '>';
  const std::string_view token = coded ? v.substr(1, v.size() - 2) : std::string_view{};
  const std::size_t colon = token.find(':');
  // The URI test is only for a colon that is not the first character and for no brackets, spaces
  // or tabs: "<urn:x>" gives "urn:x", while "<x>" and "<:x>" are refused.
  if (!coded || colon == 0 || colon == std::string_view::npos ||
      token.find_first_of("<> \t") != std::string_view::npos) {
    refuse("Lock-Token must be an absolute URI in angle brackets, as <urn:uuid:...>, not " +
           quoted(v));
  }
  return std::string(token);
}

}  // namespace dav
