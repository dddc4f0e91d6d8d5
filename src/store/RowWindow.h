// A window of a list's rows, fetched together and kept together: the rows by key, their values
// packed one after another into a single buffer. An open list keeps its first window for as
// long as the page shows it, so a row costs its bytes and a dozen more, not a heap block for
// the row and another for each longer text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/Value.h"

namespace store {

class RowWindow {
 public:
  using Row = std::vector<Value>;

  RowWindow() = default;
  // Packs the rows; of rows with the same key the last one counts.
  explicit RowWindow(std::vector<std::pair<std::int64_t, Row>> rows);

  std::size_t size() const { return entries_.size(); }
  bool contains(std::int64_t key) const { return find(key) != nullptr; }
  // The row with `key`, which the window must hold (contains()).
  Row row(std::int64_t key) const;
  // One value of that row; null past its last column.
  Value value(std::int64_t key, std::size_t column) const;

 private:
  struct Entry {
    std::int64_t key;
    std::uint32_t offset;  // where the row's values start in bytes_
  };
  const Entry* find(std::int64_t key) const;
  const Entry& at(std::int64_t key) const;

  std::vector<Entry> entries_;  // by key
  std::string bytes_;
};

}  // namespace store
