#include "store/DataSet.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "store/KeyColumns.h"

namespace store {
namespace {

const char* const kEntryGone = "the entry no longer exists";
// Fetches kept: the grid shows about one window at a time.
constexpr std::size_t kKeptWindows = 6;

bool isPlainIdentifier(std::string_view name) {
  auto isStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
  return !name.empty() && isStart(name.front()) && std::all_of(name.begin(), name.end(), isPart);
}

// Column names come from the statement the caller wrote. A plain name is written as it is, so
// that the engine resolves it as it resolved the statement's own (PostgreSQL folds unquoted
// names to lower case); quoting keeps any other a single name.
std::string quoted(std::string_view name) {
  if (isPlainIdentifier(name)) return std::string(name);
  std::string result = "\"";
  for (char c : name) result += c == '"' ? std::string("\"\"") : std::string(1, c);
  return result + "\"";
}

// `sql`, a SELECT of columns FROM the table, selecting only `column`: its FROM, WHERE and
// ORDER BY stay as written, so the engine orders the keys as it orders the list, from the same
// index. Throws StoreError when the statement is not of that form.
std::string selectingOnly(const std::string& sql, std::string_view column) {
  auto sameLetters = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  const std::string_view select = "SELECT ", from = " FROM ";
  auto fromAt = std::search(sql.begin(), sql.end(), from.begin(), from.end(), sameLetters);
  if (sql.size() < select.size() ||
      !std::equal(select.begin(), select.end(), sql.begin(), sameLetters) || fromAt == sql.end())
    throw StoreError("not a SELECT of columns FROM a table: " + sql);
  return "SELECT " + quoted(column) + std::string(fromAt, sql.end());
}

// The one copy of a statement's text or column names that every list of the process shares, kept
// for the life of the process: the statements are the code's own, a few dozen at most, and each
// open list of every session would otherwise hold its own copies.
template <class T>
const T& sharedCopy(const T& value) {
  static std::mutex mutex;
  static std::set<T> copies;
  std::lock_guard lock(mutex);
  return *copies.insert(value).first;
}

const std::vector<std::string> kNoColumns;
const std::string kNoStatement;

std::size_t findColumn(const std::vector<std::string>& columns, std::string_view name) {
  auto found = std::find(columns.begin(), columns.end(), name);
  if (found == columns.end()) throw StoreError("no such field: " + std::string(name));
  return static_cast<std::size_t>(found - columns.begin());
}

}  // namespace

DataSet::DataSet(Database& database, std::string table, std::string keyColumn)
    : database_(database),
      table_(std::move(table)),
      keyColumn_(std::move(keyColumn)),
      sql_(&kNoStatement),
      keysSql_(&kNoStatement),
      columns_(&kNoColumns) {
  if (!isPlainIdentifier(table_) || !isPlainIdentifier(keyColumn_))
    throw StoreError("not a plain table or column name: " + table_ + "." + keyColumn_);
}

void DataSet::open(std::string sql, Params params) {
  std::string keysSql = selectingOnly(sql, keyColumn_);
  Snapshot snapshot = load(sql, params);
  sql_ = &sharedCopy(sql);
  keysSql_ = &sharedCopy(keysSql);
  params_ = std::move(params);
  takeSnapshot(std::move(snapshot));
  notify(Change::Kind::Opened);
}

void DataSet::requery() {
  if (!isOpen()) return;
  Snapshot snapshot = load(*sql_, params_);
  dropPending();
  std::optional<std::int64_t> keptKey;
  if (current_) keptKey = keys_[*current_];
  takeSnapshot(std::move(snapshot));
  if (keptKey) {
    auto found = std::find(keys_.begin(), keys_.end(), *keptKey);
    if (found == keys_.end() && !listedAll_) {
      listAll();
      found = std::find(keys_.begin(), keys_.end(), *keptKey);
    }
    if (found != keys_.end()) current_ = static_cast<std::size_t>(found - keys_.begin());
  }
  notify(Change::Kind::Opened);
}

void DataSet::close() {
  state_ = State::Closed;
  columns_ = &kNoColumns;
  keys_.clear();
  listedAll_ = true;
  current_.reset();
  posted_.clear();
  windows_.clear();
  forgetPending();
}

// Only the first window is read, and one row more, which tells whether others follow. The limit
// goes on the statement itself, whose ORDER BY then orders what is read.
DataSet::Snapshot DataSet::load(const std::string& sql, const Params& params) const {
  Snapshot snapshot;
  Rows first = database_.query(sql + " LIMIT " + std::to_string(kWindowRows + 1), params);
  snapshot.keyIndex = findColumn(first.columns, keyColumn_);
  snapshot.columns = std::move(first.columns);
  snapshot.listedAll = first.rows.size() <= kWindowRows;
  if (!snapshot.listedAll) first.rows.pop_back();
  std::vector<std::pair<std::int64_t, Row>> rows;
  rows.reserve(first.rows.size());
  for (Row& row : first.rows) {
    std::int64_t key = row[snapshot.keyIndex].asInt();
    snapshot.keys.push_back(key);
    rows.emplace_back(key, std::move(row));
  }
  snapshot.firstWindow = Window(std::move(rows));
  return snapshot;
}

// The keys come from the statement narrowed to its key column, which the engine answers from
// the index that orders the list (on SQLite that index alone covers it). Keys already listed keep
// their places and the others follow in the statement's order; append() lists all first, so a row
// this list inserted is never listed twice.
void DataSet::listAll() const {
  if (listedAll_) return;
  std::vector<std::int64_t> all = database_.queryIntegers(*keysSql_, params_);
  const std::unordered_set<std::int64_t> listed(keys_.begin(), keys_.end());
  keys_.reserve(keys_.size() + all.size());
  for (std::int64_t key : all) {
    if (!listed.contains(key)) keys_.push_back(key);
  }
  listedAll_ = true;
}

std::size_t DataSet::recordCount() const {
  listAll();
  return listedCount();
}

void DataSet::takeSnapshot(Snapshot snapshot) {
  columns_ = &sharedCopy(snapshot.columns);
  keyIndex_ = snapshot.keyIndex;
  keys_ = std::move(snapshot.keys);
  listedAll_ = snapshot.listedAll;
  posted_.clear();
  windows_.clear();
  windows_.push_front(std::move(snapshot.firstWindow));
  state_ = State::Browse;
  current_ = keys_.empty() ? std::nullopt : std::optional<std::size_t>(0);
  forgetPending();
}

void DataSet::forgetPending() {
  pending_.clear();
  touched_.clear();
  original_.clear();
  rowBeforeInsert_.reset();
}

// Puts the snapshot back as it was before the pending edit or insert, quietly.
void DataSet::dropPending() {
  if (state_ == State::Insert) current_ = rowBeforeInsert_;
  if (isOpen()) state_ = State::Browse;
  forgetPending();
}

std::size_t DataSet::heldRows() const {
  std::size_t held = posted_.size() + (pending_.empty() ? 0 : 1);
  for (const Window& window : windows_) held += window.size();
  return held;
}

Value DataSet::valueAt(std::size_t row, std::size_t column) const {
  throwUnlessRow(row);
  if (const Row* own = ownRow(row)) return (*own)[column];
  return windowOf(row).value(keys_[row], column);
}

DataSet::Row DataSet::rowAt(std::size_t row) const {
  throwUnlessRow(row);
  if (const Row* own = ownRow(row)) return *own;
  return windowOf(row).row(keys_[row]);
}

const DataSet::Row* DataSet::ownRow(std::size_t row) const {
  if (state_ != State::Browse && row == current_) return &pending_;
  auto found = posted_.find(keys_[row]);
  return found != posted_.end() ? &found->second : nullptr;
}

const DataSet::Window& DataSet::windowOf(std::size_t row) const {
  if (const Window* window = kept(keys_[row])) return *window;
  fetchWindowOf(row);
  return *kept(keys_[row]);
}

// The kept window holding `key`, which becomes the most recently read; null when none has it.
const DataSet::Window* DataSet::kept(std::int64_t key) const {
  for (auto window = windows_.begin(); window != windows_.end(); ++window) {
    if (!window->contains(key)) continue;
    windows_.splice(windows_.begin(), windows_, window);
    return &windows_.front();
  }
  return nullptr;
}

bool DataSet::isKept(std::int64_t key) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const Window& window) { return window.contains(key); });
}

// Fetches the rows of the window holding `row` that no kept window holds, in one statement whose
// text never changes (unused places hold null, which matches no key), so it is prepared once.
void DataSet::fetchWindowOf(std::size_t row) const {
  std::size_t first = row - row % kWindowRows;
  std::size_t end = std::min(first + kWindowRows, keys_.size());
  Params wanted;
  for (std::size_t i = first; i < end; ++i) {
    if (!posted_.contains(keys_[i]) && !isKept(keys_[i])) wanted.push_back(keys_[i]);
  }
  // Deleted elsewhere: null in every field but the key. A fetched row comes later and counts.
  std::vector<std::pair<std::int64_t, Row>> rows;
  for (const Value& key : wanted) {
    Row missing(columns_->size());
    missing[keyIndex_] = key;
    rows.emplace_back(key.asInt(), std::move(missing));
  }
  std::string names, places;
  for (const std::string& column : *columns_) names += (names.empty() ? "" : ", ") + quoted(column);
  for (std::size_t i = 0; i < kWindowRows; ++i) places += i == 0 ? "?" : ", ?";
  wanted.resize(kWindowRows);
  Rows fetched = database_.query(
      "SELECT " + names + " FROM " + table_ + " WHERE " + keyColumn_ + " IN (" + places + ")",
      wanted);
  for (Row& fetchedRow : fetched.rows) {
    std::int64_t key = fetchedRow[keyIndex_].asInt();
    rows.emplace_back(key, std::move(fetchedRow));
  }
  keep(Window(std::move(rows)));
}

void DataSet::keep(Window window) const {
  windows_.push_front(std::move(window));
  if (windows_.size() > kKeptWindows) windows_.pop_back();
}

void DataSet::throwUnlessRow(std::size_t row) const {
  if (row >= listedCount()) listAll();
  if (row >= listedCount()) {
    throw std::out_of_range("row " + std::to_string(row) + " of a list of " +
                            std::to_string(listedCount()));
  }
}

void DataSet::moveTo(std::size_t row) {
  throwUnlessRow(row);
  if (current_ == row) return;
  post();
  current_ = row;
  notify(Change::Kind::Moved);
}

Value DataSet::field(std::string_view name) const {
  if (!isOpen()) return Value();
  std::size_t column = columnIndex(name);
  return current_ ? valueAt(*current_, column) : Value();
}

Value DataSet::fieldAt(std::size_t row, std::string_view name) const {
  return valueAt(row, columnIndex(name));
}

void DataSet::append() {
  if (!isOpen()) throw StoreError("the list is not open");
  post();
  listAll();
  rowBeforeInsert_ = current_;
  pending_.assign(columns_->size(), Value());
  touched_.assign(columns_->size(), false);
  current_ = keys_.size();
  state_ = State::Insert;
  notify(Change::Kind::Appended);
}

void DataSet::edit() {
  if (!isOpen()) throw StoreError("the list is not open");
  if (state_ != State::Browse) return;
  if (!current_) throw StoreError("there is no current entry to edit");
  original_ = rowAt(*current_);
  pending_ = original_;
  touched_.assign(columns_->size(), false);
  state_ = State::Edit;
}

void DataSet::setField(std::string_view name, Value value) {
  if (state_ != State::Edit && state_ != State::Insert)
    throw StoreError("setField needs edit() or append() first");
  std::size_t column = columnIndex(name);
  pending_[column] = std::move(value);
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
  forgetPending();
  notify(Change::Kind::Posted);
}

void DataSet::postInsert() {
  std::string names, placeholders;
  Params values;
  for (std::size_t i = 0; i < columns_->size(); ++i) {
    if (!touched_[i]) continue;
    names += (values.empty() ? "" : ", ") + quoted((*columns_)[i]);
    placeholders += values.empty() ? "?" : ", ?";
    values.push_back(pending_[i]);
    if (std::string_view key = keyColumnOf(table_, (*columns_)[i]); !key.empty()) {
      names += ", " + std::string(key);
      placeholders += ", casefold(?)";
      values.push_back(pending_[i]);
    }
  }
  std::string sql =
      "INSERT INTO " + table_ +
      (values.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + placeholders + ")") +
      " RETURNING " + keyColumn_;
  std::int64_t key = database_.insertReturningKey(sql, values);
  pending_[keyIndex_] = Value(key);
  keys_.push_back(key);
  posted_[key] = std::move(pending_);
}

void DataSet::postEdit() {
  std::string assignments;
  Params values;
  for (std::size_t i = 0; i < columns_->size(); ++i) {
    if (!touched_[i] || pending_[i] == original_[i]) continue;
    assignments += (values.empty() ? "" : ", ") + quoted((*columns_)[i]) + " = ?";
    values.push_back(pending_[i]);
    if (std::string_view key = keyColumnOf(table_, (*columns_)[i]); !key.empty()) {
      assignments += ", " + std::string(key) + " = casefold(?)";
      values.push_back(pending_[i]);
    }
  }
  if (values.empty()) return;
  std::int64_t key = keys_[*current_];
  values.push_back(Value(key));
  std::string sql = "UPDATE " + table_ + " SET " + assignments + " WHERE " + keyColumn_ + " = ?";
  if (database_.execute(sql, values) == 0) throw StoreError(kEntryGone);
  posted_[key] = std::move(pending_);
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
  if (row + 1 >= keys_.size()) listAll();  // the row taking its place must be listed
  std::int64_t key = keys_[row];
  std::string sql = "DELETE FROM " + table_ + " WHERE " + keyColumn_ + " = ?";
  if (database_.execute(sql, {Value(key)}) == 0) throw StoreError(kEntryGone);
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(row));
  posted_.erase(key);
  if (keys_.empty()) {
    current_.reset();
  } else {
    current_ = std::min(row, keys_.size() - 1);
  }
  notify(Change::Kind::Moved);
}

std::size_t DataSet::columnIndex(std::string_view name) const {
  return findColumn(*columns_, name);
}

void DataSet::notify(Change::Kind kind) const {
  if (onChange && isOpen()) onChange(Change{kind, current_});
}

}  // namespace store
