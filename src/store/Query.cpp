/*
 * Runs statements over a database and walks a SELECT's held rows by index, reading fields by name.
 */
#include "store/Query.h"

#include <algorithm>
#include <string>

namespace store {

void Query::open(std::string_view sql, const Params& params) {
  // Closing first means that a query that throws leaves no earlier rows behind.
  close();
  result_ = database_.query(sql, params);
  open_ = true;
}

std::int64_t Query::execute(std::string_view sql, const Params& params) {
  close();
  return database_.execute(sql, params);
}

void Query::close() {
  result_ = {};
  cursor_ = 0;
  open_ = false;
}

void Query::next() {
  if (!eof()) ++cursor_;
}

const Value& Query::field(std::string_view name) const {
  // Static, because the function returns a reference that must outlive the call.
  static const Value kNull;
  auto column = std::find(result_.columns.begin(), result_.columns.end(), name);
  if (column == result_.columns.end()) throw StoreError("no such field: " + std::string(name));
  if (eof()) return kNull;
  return result_.rows[cursor_][static_cast<std::size_t>(column - result_.columns.begin())];
}

}  // namespace store
