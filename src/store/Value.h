// A field or parameter value: null, 64-bit integer, double, UTF-8 text or boolean.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace store {

class Value {
 public:
  enum class Kind { Null, Integer, Real, Text, Boolean };

  // A null value.
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T value) : data_(static_cast<std::int64_t>(value)) {}
  Value(double value) : data_(value) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(std::string_view text) : data_(std::string(text)) {}
  Value(const char* text) : data_(std::string(text)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Null -> "", integer -> decimal digits, double -> shortest exact decimal, boolean -> "1"/"0".
  std::string asText() const&;
  // The same from a value that goes: a text is moved out, not copied.
  std::string asText() &&;
  // Null -> 0, double -> truncated, boolean -> 1/0, text -> its leading decimal integer or 0.
  std::int64_t asInt() const;
  // Null -> 0.0, integer and boolean -> their number, text -> its leading number or 0.0.
  double asDouble() const;
  // Null -> false, numbers -> not zero, text -> "1" or "true" in any letter case.
  bool asBool() const;

  // Equal when of the same kind and the same value; null equals null.
  friend bool operator==(const Value&, const Value&) = default;

 private:
  // Order matches Kind.
  std::variant<std::monostate, std::int64_t, double, std::string, bool> data_;
};

}  // namespace store
