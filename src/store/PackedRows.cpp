#include "store/PackedRows.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace store {
namespace {

// Each value is its kind's byte, then: nothing for null, one byte for a boolean, an integer in
// as few bytes as its size needs, eight bytes for a double, and for a text its length as such an
// integer and its bytes. Lists show small numbers and short texts.
void putUnsigned(std::string& bytes, std::uint64_t number) {
  while (number >= 0x80) {
    bytes.push_back(static_cast<char>((number & 0x7F) | 0x80));
    number >>= 7;
  }
  bytes.push_back(static_cast<char>(number));
}

std::uint64_t takeUnsigned(const char*& at) {
  std::uint64_t number = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    number |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return number;
  }
}

// Signed integers zig-zag, so that small negative ones stay short too.
void putSigned(std::string& bytes, std::int64_t number) {
  const auto bits = static_cast<std::uint64_t>(number);
  putUnsigned(bytes, (bits << 1) ^ (number < 0 ? ~std::uint64_t{0} : 0));
}

std::int64_t takeSigned(const char*& at) {
  const std::uint64_t bits = takeUnsigned(at);
  return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
}

void putDouble(std::string& bytes, double number) {
  char raw[sizeof number];
  std::memcpy(raw, &number, sizeof number);
  bytes.append(raw, sizeof number);
}

double takeDouble(const char*& at) {
  double number = 0;
  std::memcpy(&number, at, sizeof number);
  at += sizeof number;
  return number;
}

void pack(std::string& bytes, const Value& value) {
  bytes.push_back(static_cast<char>(value.kind()));
  switch (value.kind()) {
    case Value::Kind::Null:
      break;
    case Value::Kind::Boolean:
      bytes.push_back(value.asBool() ? 1 : 0);
      break;
    case Value::Kind::Integer:
      putSigned(bytes, value.asInt());
      break;
    case Value::Kind::Real:
      putDouble(bytes, value.asDouble());
      break;
    case Value::Kind::Text: {
      const std::string text = value.asText();
      putUnsigned(bytes, text.size());
      bytes.append(text);
      break;
    }
  }
}

// The value at `at`, which moves past it; with `keep` false only skipped.
Value unpack(const char*& at, bool keep) {
  const auto kind = static_cast<Value::Kind>(*at++);
  switch (kind) {
    case Value::Kind::Null:
      return Value();
    case Value::Kind::Boolean:
      return Value(*at++ != 0);
    case Value::Kind::Integer:
      return Value(takeSigned(at));
    case Value::Kind::Real:
      return Value(takeDouble(at));
    case Value::Kind::Text: {
      const auto size = static_cast<std::size_t>(takeUnsigned(at));
      const char* text = at;
      at += size;
      return keep ? Value(std::string_view(text, size)) : Value();
    }
  }
  throw std::logic_error("a packed row holds an unknown kind of value");
}

}  // namespace

PackedRows::PackedRows(const std::vector<Row>& rows) {
  offsets_.reserve(rows.size());
  for (const Row& row : rows) {
    if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("packed rows larger than 4 GiB");
    offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    putUnsigned(bytes_, row.size());
    for (const Value& value : row) pack(bytes_, value);
  }
  bytes_.shrink_to_fit();
}

const char* PackedRows::start(std::size_t row, std::size_t& columns) const {
  if (row >= offsets_.size()) {
    throw std::out_of_range("row " + std::to_string(row) + " of " +
                            std::to_string(offsets_.size()) + " packed rows");
  }
  const char* at = bytes_.data() + offsets_[row];
  columns = static_cast<std::size_t>(takeUnsigned(at));
  return at;
}

PackedRows::Row PackedRows::row(std::size_t row) const {
  std::size_t columns = 0;
  const char* at = start(row, columns);
  Row values;
  values.reserve(columns);
  for (std::size_t i = 0; i < columns; ++i) values.push_back(unpack(at, true));
  return values;
}

Value PackedRows::value(std::size_t row, std::size_t column) const {
  std::size_t columns = 0;
  const char* at = start(row, columns);
  if (column >= columns) return Value();
  for (std::size_t i = 0; i < column; ++i) unpack(at, false);
  return unpack(at, true);
}

}  // namespace store
