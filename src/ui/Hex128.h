// A session id or a browser key, 128 random bits written as 32 lower-case hex digits, held as
// its 16 bytes: a table of many keeps them without a heap block each.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct Hex128 {
  std::array<std::uint8_t, 16> bytes{};

  // The value of exactly 32 lower-case hex digits; nothing for any other text.
  static std::optional<Hex128> parse(std::string_view text);
  std::string text() const;
  bool operator==(const Hex128&) const = default;
  auto operator<=>(const Hex128&) const = default;  // by bytes: for sorted lists of keys
};

// The server draws the ids at random, so any of their bytes hash them well.
struct Hex128Hash {
  std::size_t operator()(const Hex128& value) const noexcept {
    std::size_t hash = 0;
    std::memcpy(&hash, value.bytes.data(), sizeof hash);
    return hash;
  }
};

}  // namespace ui
