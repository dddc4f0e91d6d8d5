// A session id or a browser key, 128 random bits written as 32 lower-case hex digits, held as
// its 16 bytes: a table of many keeps them without a heap block each. SessionId and BrowserKey
// are the two kinds, which do not convert into each other: a session id passed where a browser
// key is expected does not compile.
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

// A Hex128 of one kind, told apart from the others by `Tag`. Made only explicitly, from a
// Hex128 or by parsing its text.
template <class Tag>
struct Hex128Of {
  Hex128 value;

  // The value of exactly 32 lower-case hex digits; nothing for any other text.
  static std::optional<Hex128Of> parse(std::string_view text) {
    const std::optional<Hex128> parsed = Hex128::parse(text);
    if (!parsed) return std::nullopt;
    return Hex128Of{*parsed};
  }
  std::string text() const { return value.text(); }
  bool operator==(const Hex128Of&) const = default;
  auto operator<=>(const Hex128Of&) const = default;
};

// Names a session in the requests of its page.
using SessionId = Hex128Of<struct SessionIdTag>;
// The browser's cookie, which binds sessions to the browser that started them.
using BrowserKey = Hex128Of<struct BrowserKeyTag>;

// The server draws the ids at random, so any of their bytes hash them well.
struct Hex128Hash {
  std::size_t operator()(const Hex128& value) const noexcept {
    std::size_t hash = 0;
    std::memcpy(&hash, value.bytes.data(), sizeof hash);
    return hash;
  }
  template <class Tag>
  std::size_t operator()(const Hex128Of<Tag>& value) const noexcept {
    return (*this)(value.value);
  }
};

}  // namespace ui
