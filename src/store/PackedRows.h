// Rows read together and kept together, in the order they were read: their values packed one
// after another into a single buffer. An open list keeps its first window for as long as the
// page shows it, so a row costs its values' bytes and five more, not a heap block for the row and
// another for each longer text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/Value.h"

namespace store {

class PackedRows {
 public:
  using Row = std::vector<Value>;

  PackedRows() = default;
  explicit PackedRows(const std::vector<Row>& rows);

  std::size_t size() const { return offsets_.size(); }
  // The bytes the rows take in memory.
  std::size_t bytes() const { return bytes_.size() + offsets_.size() * sizeof(std::uint32_t); }
  // Row `row`, which must be below size(); throws std::out_of_range otherwise.
  Row row(std::size_t row) const;
  // One value of that row; null past its last column.
  Value value(std::size_t row, std::size_t column) const;

 private:
  // Where row `row`'s values start, past the count of its columns, which `columns` receives.
  const char* start(std::size_t row, std::size_t& columns) const;

  std::vector<std::uint32_t> offsets_;  // where each row starts in bytes_
  std::string bytes_;
};

}  // namespace store
