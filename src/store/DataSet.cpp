#include "store/DataSet.h"

#include <algorithm>
#include <stdexcept>

namespace store {
namespace {

const char* const kEntryGone = "the entry no longer exists";

bool isPlainIdentifier(std::string_view name) {
  auto isStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
  return !name.empty() && isStart(name.front()) && std::all_of(name.begin(), name.end(), isPart);
}

// Column names come from the statement the caller wrote; quoting keeps each one a single name.
std::string quoted(std::string_view name) {
  std::string result = "\"";
  for (char c : name) result += c == '"' ? std::string("\"\"") : std::string(1, c);
  return result + "\"";
}

std::size_t findColumn(const std::vector<std::string>& columns, std::string_view name) {
  auto found = std::find(columns.begin(), columns.end(), name);
  if (found == columns.end()) throw StoreError("no such field: " + std::string(name));
  return static_cast<std::size_t>(found - columns.begin());
}

}  // namespace

DataSet::DataSet(Database& database, std::string table, std::string keyColumn)
    : database_(database), table_(std::move(table)), keyColumn_(std::move(keyColumn)) {
  if (!isPlainIdentifier(table_) || !isPlainIdentifier(keyColumn_))
    throw StoreError("not a plain table or column name: " + table_ + "." + keyColumn_);
}

void DataSet::open(std::string sql, Params params) {
  Rows rows = database_.query(sql, params);
  findColumn(rows.columns, keyColumn_);
  sql_ = std::move(sql);
  params_ = std::move(params);
  takeSnapshot(std::move(rows));
  current_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
  notify(Change::Kind::Opened);
}

void DataSet::requery() {
  if (!isOpen()) return;
  Rows rows = database_.query(sql_, params_);
  findColumn(rows.columns, keyColumn_);
  dropPending();
  std::optional<Value> keptKey;
  if (current_) keptKey = key(rows_[*current_]);
  takeSnapshot(std::move(rows));
  current_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
  if (keptKey) {
    auto found = std::find_if(rows_.begin(), rows_.end(),
                              [&](const std::vector<Value>& row) { return key(row) == *keptKey; });
    if (found != rows_.end()) current_ = static_cast<std::size_t>(found - rows_.begin());
  }
  notify(Change::Kind::Opened);
}

void DataSet::close() {
  state_ = State::Closed;
  columns_.clear();
  rows_.clear();
  current_.reset();
  touched_.clear();
  original_.clear();
  rowBeforeInsert_.reset();
}

void DataSet::takeSnapshot(Rows rows) {
  keyIndex_ = findColumn(rows.columns, keyColumn_);
  columns_ = std::move(rows.columns);
  rows_ = std::move(rows.rows);
  state_ = State::Browse;
  touched_.clear();
  original_.clear();
  rowBeforeInsert_.reset();
}

// Puts the snapshot back as it was before the pending edit or insert, quietly.
void DataSet::dropPending() {
  if (state_ == State::Insert) {
    rows_.pop_back();
    current_ = rowBeforeInsert_;
  } else if (state_ == State::Edit) {
    rows_[*current_] = original_;
  }
  if (isOpen()) state_ = State::Browse;
  touched_.clear();
  original_.clear();
  rowBeforeInsert_.reset();
}

void DataSet::moveTo(std::size_t row) {
  if (row >= rows_.size()) {
    throw std::out_of_range("row " + std::to_string(row) + " of a list of " +
                            std::to_string(rows_.size()));
  }
  if (current_ == row) return;
  post();
  current_ = row;
  notify(Change::Kind::Moved);
}

Value DataSet::field(std::string_view name) const {
  if (!isOpen()) return Value();
  std::size_t column = columnIndex(name);
  return current_ ? rows_[*current_][column] : Value();
}

Value DataSet::fieldAt(std::size_t row, std::string_view name) const {
  if (row >= rows_.size()) {
    throw std::out_of_range("row " + std::to_string(row) + " of a list of " +
                            std::to_string(rows_.size()));
  }
  return rows_[row][columnIndex(name)];
}

void DataSet::append() {
  if (!isOpen()) throw StoreError("the list is not open");
  post();
  rowBeforeInsert_ = current_;
  rows_.emplace_back(columns_.size());
  touched_.assign(columns_.size(), false);
  current_ = rows_.size() - 1;
  state_ = State::Insert;
  notify(Change::Kind::Appended);
}

void DataSet::edit() {
  if (!isOpen()) throw StoreError("the list is not open");
  if (state_ != State::Browse) return;
  if (!current_) throw StoreError("there is no current entry to edit");
  original_ = rows_[*current_];
  touched_.assign(columns_.size(), false);
  state_ = State::Edit;
}

void DataSet::setField(std::string_view name, Value value) {
  if (state_ != State::Edit && state_ != State::Insert)
    throw StoreError("setField needs edit() or append() first");
  std::size_t column = columnIndex(name);
  rows_[*current_][column] = std::move(value);
  touched_[column] = true;
  notify(Change::Kind::FieldChanged);
}

void DataSet::post() {
  if (state_ == State::Insert) {
    postInsert();
  } else if (state_ == State::Edit) {
    postEdit();
  } else {
    return;
  }
  state_ = State::Browse;
  touched_.clear();
  original_.clear();
  rowBeforeInsert_.reset();
  notify(Change::Kind::Posted);
}

void DataSet::postInsert() {
  std::vector<Value>& row = rows_[*current_];
  std::string names, placeholders;
  Params values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!touched_[i]) continue;
    names += (values.empty() ? "" : ", ") + quoted(columns_[i]);
    placeholders += values.empty() ? "?" : ", ?";
    values.push_back(row[i]);
  }
  std::string sql =
      "INSERT INTO " + table_ +
      (values.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + placeholders + ")") +
      " RETURNING " + keyColumn_;
  row[keyIndex_] = Value(database_.insertReturningKey(sql, values));
}

void DataSet::postEdit() {
  const std::vector<Value>& row = rows_[*current_];
  std::string assignments;
  Params values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!touched_[i] || row[i] == original_[i]) continue;
    assignments += (values.empty() ? "" : ", ") + quoted(columns_[i]) + " = ?";
    values.push_back(row[i]);
  }
  if (values.empty()) return;
  values.push_back(key(original_));
  std::string sql = "UPDATE " + table_ + " SET " + assignments + " WHERE " + keyColumn_ + " = ?";
  if (database_.execute(sql, values) == 0) throw StoreError(kEntryGone);
}

void DataSet::cancel() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  dropPending();
  notify(Change::Kind::Cancelled);
}

void DataSet::deleteCurrent() {
  if (state_ == State::Insert) {
    cancel();
    return;
  }
  if (!current_) throw StoreError("there is no current entry to delete");
  dropPending();
  std::size_t row = *current_;
  std::string sql = "DELETE FROM " + table_ + " WHERE " + keyColumn_ + " = ?";
  if (database_.execute(sql, {key(rows_[row])}) == 0) throw StoreError(kEntryGone);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  if (rows_.empty()) {
    current_.reset();
  } else {
    current_ = std::min(row, rows_.size() - 1);
  }
  notify(Change::Kind::Moved);
}

std::size_t DataSet::columnIndex(std::string_view name) const {
  return findColumn(columns_, name);
}

void DataSet::notify(Change::Kind kind) const {
  if (onChange && isOpen()) onChange(Change{kind, current_});
}

}  // namespace store
