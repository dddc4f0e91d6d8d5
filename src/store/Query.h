// A scratch query: runs one statement at a time over a Database and, for a SELECT, holds its
// result with a cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/Database.h"

namespace store {

class Query {
 public:
  // `database` must outlive the query.
  explicit Query(Database& database) : database_(database) {}

  // Runs the SELECT and holds all its rows, the cursor on the first. Throws StoreError on an
  // error, leaving the query closed.
  void open(std::string_view sql, const Params& params = {});

  // Runs a statement that returns no rows and returns the number of rows it changed; the held
  // result, if any, is dropped. Throws StoreError on an error.
  std::int64_t execute(std::string_view sql, const Params& params = {});

  // Drops the held result.
  void close();

  bool isOpen() const { return open_; }
  // Rows of the held result; 0 when closed.
  std::size_t recordCount() const { return result_.rows.size(); }
  // True when the cursor is past the last row, on an empty result, and when closed.
  bool eof() const { return cursor_ >= result_.rows.size(); }
  // Moves the cursor to the next row; does nothing at eof().
  void next();

  // The named column of the cursor's row; a null value at eof(). Column names compare exactly.
  // Throws StoreError naming the field when the result has no such column, or none is held.
  const Value& field(std::string_view name) const;

 private:
  Database& database_;
  Rows result_;
  std::size_t cursor_ = 0;
  bool open_ = false;
};

}  // namespace store
