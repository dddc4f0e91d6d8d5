/*
 * Converts a stored value to text, integer, double or boolean by switching on the kind it holds.
 * Numbers in text go through one shared parser that yields zero instead of an error, so no
 * conversion reports bad input. The double conversion falls back on the integer one for kinds that
 * are neither real nor text.
 */
#include "store/Value.h"

#include "base/Ascii.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace store {
namespace {

template <typename Number>
Number leadingNumber(const std::string& text) {
  // from_chars leaves this zero untouched when no digits lead or the number overflows; "12ab"
  // gives 12, " 12" gives 0.
  Number number{};
  const char* begin = text.data();
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') ++begin;
  std::from_chars(begin, text.data() + text.size(), number);
  return number;
}

}  // namespace

std::string Value::asText() && {
  if (kind() == Kind::Text) return std::move(std::get<std::string>(data_));
  return std::as_const(*this).asText();
}

std::string Value::asText() const& {
  switch (kind()) {
    case Kind::Null:
      return {};
    case Kind::Integer:
      return std::to_string(std::get<std::int64_t>(data_));
    case Kind::Real: {
      // The shortest form of a double needs at most 24 characters, so the conversion cannot run
      // out of room.
      char buffer[32];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(data_));
      return std::string(buffer, result.ptr);
    }
    case Kind::Text:
      return std::get<std::string>(data_);
    case Kind::Boolean:
      return std::get<bool>(data_) ? "1" : "0";
  }
  return {};
}

std::int64_t Value::asInt() const {
  switch (kind()) {
    case Kind::Null:
      return 0;
    case Kind::Integer:
      return std::get<std::int64_t>(data_);
    case Kind::Real: {
      double number = std::get<double>(data_);
      // Infinity and NaN have no integer form and give 0.
      return std::isfinite(number) ? static_cast<std::int64_t>(number) : 0;
    }
    case Kind::Text:
      return leadingNumber<std::int64_t>(std::get<std::string>(data_));
    case Kind::Boolean:
      return std::get<bool>(data_) ? 1 : 0;
  }
  return 0;
}

double Value::asDouble() const {
  switch (kind()) {
    case Kind::Real:
      return std::get<double>(data_);
    case Kind::Text:
      return leadingNumber<double>(std::get<std::string>(data_));
    default:
      // Integers beyond 2^53 may be rounded here.
      return static_cast<double>(asInt());
  }
}

bool Value::asBool() const {
  switch (kind()) {
    case Kind::Null:
      return false;
    case Kind::Integer:
      return std::get<std::int64_t>(data_) != 0;
    case Kind::Real:
      return std::get<double>(data_) != 0.0;
    case Kind::Text: {
      const std::string& text = std::get<std::string>(data_);
      // Text is not parsed as a number: "2" is false, though the integer 2 is true.
      return text == "1" || base::equalsIgnoringCase(text, "true");
    }
    case Kind::Boolean:
      return std::get<bool>(data_);
  }
  return false;
}

}  // namespace store
