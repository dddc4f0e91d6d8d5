#include "store/DataSet.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "store/KeyColumns.h"

namespace store {
namespace {

const char* const kEntryGone = "the entry no longer exists";
// Fetches kept: the grid shows about one window at a time. Of them only the most recently read
// that take kKeptBytes together are kept, the latest always: long texts would make every list
// that shows them hold six windows of them.
constexpr std::size_t kKeptWindows = 6;
constexpr std::size_t kKeptBytes = std::size_t{256} * 1024;
// Windows whose start is kept for seeking; past it every other one is forgotten, so a list read
// from end to end holds a few kilobytes of them.
constexpr std::size_t kKeptAnchors = 256;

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

bool sameLetters(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetters);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// A statement of the list split at its ORDER BY, whose terms are names with their directions
// (true: descending).
struct Ordered {
  std::string select;
  std::vector<std::pair<std::string, bool>> terms;
};

// Splits `sql`, a SELECT of columns FROM the table, at its last ORDER BY and orders ties by
// `key`. Throws StoreError when the statement is not of that form or its ORDER BY is anything
// but names with ASC or DESC.
Ordered splitOrder(const std::string& sql, const std::string& key) {
  const std::string_view select = "SELECT ", from = " FROM ", orderBy = " ORDER BY ";
  if (sql.size() < select.size() ||
      !std::equal(select.begin(), select.end(), sql.begin(), sameLetters) ||
      std::search(sql.begin(), sql.end(), from.begin(), from.end(), sameLetters) == sql.end())
    throw StoreError("not a SELECT of columns FROM a table: " + sql);
  auto orderAt = std::find_end(sql.begin(), sql.end(), orderBy.begin(), orderBy.end(), sameLetters);
  Ordered ordered{std::string(sql.begin(), orderAt), {}};
  std::string_view terms(sql);
  terms.remove_prefix(orderAt == sql.end()
                          ? sql.size()
                          : static_cast<std::size_t>(orderAt - sql.begin()) + orderBy.size());
  while (!terms.empty()) {
    std::size_t comma = std::min(terms.find(','), terms.size());
    std::string_view term = trimmed(terms.substr(0, comma));
    terms.remove_prefix(std::min(comma + 1, terms.size()));
    std::size_t space = std::min(term.find(' '), term.size());
    std::string_view name = term.substr(0, space), direction = trimmed(term.substr(space));
    if (!isPlainIdentifier(name) ||
        !(direction.empty() || sameName(direction, "ASC") || sameName(direction, "DESC")))
      throw StoreError("the list's ORDER BY must name columns, each ASC or DESC: " + sql);
    ordered.terms.emplace_back(name, sameName(direction, "DESC"));
  }
  if (ordered.terms.empty() || !sameName(ordered.terms.back().first, key)) {
    bool descending = !ordered.terms.empty() && ordered.terms.back().second;
    ordered.terms.emplace_back(key, descending);
  }
  return ordered;
}

std::size_t findColumn(const std::vector<std::string>& columns, std::string_view name) {
  auto found = std::find(columns.begin(), columns.end(), name);
  if (found == columns.end())
    found = std::find_if(columns.begin(), columns.end(),
                         [&](const std::string& column) { return sameName(column, name); });
  if (found == columns.end()) throw StoreError("no such field: " + std::string(name));
  return static_cast<std::size_t>(found - columns.begin());
}

// The one copy of a statement or of its result's shape that every list of the process shares,
// kept for the life of the process: the statements are the code's own, a few dozen at most, and
// each list of every session would otherwise hold its own copies.
template <class T>
const T* sharedCopy(const T& value) {
  static std::mutex mutex;
  static std::set<T> copies;
  std::lock_guard lock(mutex);
  return &*copies.insert(value).first;
}

// The shape of a closed list, looked up once: every list starts closed and closes before each
// open, and the shared copies sit behind one lock for the whole process.
template <class Shape>
const Shape* closedShape() {
  static const Shape* const shape = sharedCopy(Shape{});
  return shape;
}

}  // namespace

DataSet::DataSet(Database& database, std::string table, std::string keyColumn)
    : database_(database), shape_(closedShape<Shape>()) {
  if (!isPlainIdentifier(table) || !isPlainIdentifier(keyColumn))
    throw StoreError("not a plain table or column name: " + table + "." + keyColumn);
  statement_ = sharedCopy(Statement{std::move(table), std::move(keyColumn), {}, {}, {}});
}

void DataSet::open(std::string sql, Params params) {
  Ordered ordered = splitOrder(sql, statement_->keyColumn);
  std::string orderBy;
  for (const auto& [name, descending] : ordered.terms)
    orderBy += (orderBy.empty() ? "" : ", ") + quoted(name) + (descending ? " DESC" : "");
  const Statement* statement =
      sharedCopy(Statement{statement_->table, statement_->keyColumn, std::move(ordered.select),
                           std::move(ordered.terms), std::move(orderBy)});
  std::swap(statement_, statement);
  std::swap(params_, params);
  try {
    Snapshot snapshot = load();
    takeSnapshot(std::move(snapshot));
  } catch (...) {
    std::swap(statement_, statement);
    std::swap(params_, params);
    throw;
  }
  notify(Change::Kind::Opened);
}

void DataSet::requery() {
  if (!isOpen()) return;
  Snapshot snapshot = load();
  dropPending();
  std::optional<Value> keptKey;
  if (current_) keptKey = currentRow_[shape_->keyIndex];
  takeSnapshot(std::move(snapshot));
  if (keptKey && !keptKey->isNull()) {
    if (std::optional<std::size_t> place = placeOf(*keptKey)) makeCurrent(place);
  }
  notify(Change::Kind::Opened);
}

void DataSet::close() {
  state_ = State::Closed;
  shape_ = closedShape<Shape>();
  tableRows_ = 0;
  counted_ = false;
  windows_.clear();
  windows_.shrink_to_fit();
  anchors_.reset();
  posted_.reset();
  current_.reset();
  currentRow_.clear();
  pending_.reset();
}

// Only the first window is read, and one row more, which tells whether others follow.
DataSet::Snapshot DataSet::load() const {
  Snapshot snapshot;
  Rows first = read(nullptr, 0, kWindowRows + 1, false);
  snapshot.shape.keyIndex = findColumn(first.columns, statement_->keyColumn);
  for (const auto& [name, descending] : statement_->orderNames)
    snapshot.shape.order.push_back({findColumn(first.columns, name), descending});
  snapshot.shape.columns = std::move(first.columns);
  snapshot.firstRows = std::move(first.rows);
  return snapshot;
}

void DataSet::takeSnapshot(Snapshot snapshot) {
  shape_ = sharedCopy(snapshot.shape);
  std::vector<Row>& rows = snapshot.firstRows;
  counted_ = rows.size() <= kWindowRows;
  rows.resize(std::min(rows.size(), kWindowRows));
  tableRows_ = rows.size();
  anchors_.reset();
  if (!counted_) keepAnchor(1, rows.back());
  windows_.clear();
  windows_.shrink_to_fit();
  // An empty list keeps no window: each row it lists later is one it inserts.
  if (!rows.empty()) windows_.push_back(Window{0, PackedRows(rows)});
  posted_.reset();
  state_ = State::Browse;
  pending_.reset();
  makeCurrent(tableRows_ == 0 ? std::nullopt : std::optional<std::size_t>(0));
}

// One pass over the index that orders the list, and a look for a row whose sort column holds
// null, which would keep a seek from finding the rows that sort beside the nulls (the key column
// never does). Both are answered from the index alone.
void DataSet::count() const {
  if (counted_) return;
  const std::string from = " FROM (" + statement_->select + ") AS listed";
  Rows counts = database_.query("SELECT count(*)" + from, params_);
  tableRows_ = static_cast<std::size_t>(counts.rows.at(0).at(0).asInt());
  counted_ = true;
  std::string nulls;
  for (const SortTerm& term : shape_->order) {
    if (term.column != shape_->keyIndex)
      nulls += (nulls.empty() ? "" : " OR ") + quoted(shape_->columns[term.column]) + " IS NULL";
  }
  seekable_ =
      nulls.empty() ||
      database_.query("SELECT 1" + from + " WHERE " + nulls + " LIMIT 1", params_).rows.empty();
}

Rows DataSet::read(const Row* anchor, std::size_t offset, std::size_t limit,
                   bool withoutInserted) const {
  Params params = params_;
  std::string where;
  if (anchor) where = beyond(*anchor, false, params);
  if (const std::vector<std::int64_t>& inserted = posted().inserted;
      withoutInserted && !inserted.empty()) {
    std::string places;
    for (std::int64_t key : inserted) {
      places += places.empty() ? "?" : ", ?";
      params.push_back(Value(key));
    }
    where +=
        (where.empty() ? "" : " AND ") + quoted(statement_->keyColumn) + " NOT IN (" + places + ")";
  }
  // The limit is written in: it is a window or a window and one row, so the reads stay a few
  // statements that the connection prepares once, and an engine that keeps one plan for all
  // values of a statement sees how few rows it reads. A read that skips windows binds its offset.
  std::string sql = "SELECT * FROM (" + statement_->select + ") AS listed" +
                    (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + statement_->orderBy +
                    " LIMIT " + std::to_string(limit);
  if (offset > 0) {
    sql += " OFFSET ?";
    params.push_back(Value(offset));
  }
  return database_.query(sql, params);
}

// For terms a, b and the key k, all descending: a <= ? AND (a < ? OR (a = ? AND (b < ? OR (b = ?
// AND k < ?)))). The leading bound lets the engine start its scan of the index at the anchor.
std::string DataSet::beyond(const Row& anchor, bool before, Params& params) const {
  const std::vector<SortTerm>& order = shape_->order;
  std::string condition, close;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string name = quoted(shape_->columns[order[i].column]);
    const std::string op = order[i].descending != before ? " <" : " >";
    if (i == 0 && order.size() > 1) {
      condition += name + op + "= ? AND ";
      params.push_back(anchor[i]);
    }
    condition.append("(").append(name).append(op).append(" ?");
    params.push_back(anchor[i]);
    if (i + 1 == order.size()) {
      close += ")";
      break;
    }
    condition += " OR (" + name + " = ? AND ";
    params.push_back(anchor[i]);
    close += "))";
  }
  return condition + close;
}

DataSet::Row DataSet::sortValues(const Row& row) const {
  Row values;
  for (const SortTerm& term : shape_->order) values.push_back(row[term.column]);
  return values;
}

bool DataSet::hasNullSortValue(const Row& row) const {
  return std::any_of(shape_->order.begin(), shape_->order.end(),
                     [&](const SortTerm& term) { return row[term.column].isNull(); });
}

// The place of the row with `key` in the list: in the first window, or counted as the rows that
// sort ahead of it.
std::optional<std::size_t> DataSet::placeOf(const Value& key) const {
  if (!windows_.empty()) {
    const PackedRows& first = windows_.front().rows;
    for (std::size_t row = 0; row < first.size(); ++row) {
      if (first.value(row, shape_->keyIndex) == key) return row;
    }
  }
  if (listedAll()) return std::nullopt;
  count();
  if (!seekable_) return std::nullopt;
  Rows found = database_.query("SELECT * FROM (" + statement_->select + ") AS listed WHERE " +
                                   quoted(statement_->keyColumn) + " = ?",
                               [&] {
                                 Params params = params_;
                                 params.push_back(key);
                                 return params;
                               }());
  if (found.rows.empty() || hasNullSortValue(found.rows[0])) return std::nullopt;
  Params params = params_;
  std::string ahead = beyond(sortValues(found.rows[0]), true, params);
  Rows counted = database_.query(
      "SELECT count(*) FROM (" + statement_->select + ") AS listed WHERE " + ahead, params);
  return static_cast<std::size_t>(counted.rows.at(0).at(0).asInt());
}

std::size_t DataSet::listedCount() const {
  if (!isOpen()) return 0;
  return tableRows_ + posted().inserted.size() + (state_ == State::Insert ? 1 : 0);
}

std::size_t DataSet::recordCount() const {
  if (isOpen()) count();
  return listedCount();
}

void DataSet::startPending(Row row) {
  pending_ = std::make_unique<Pending>();
  pending_->touched.assign(shape_->columns.size(), false);
  pending_->row = std::move(row);
}

// Puts the list back as it was before the pending edit or insert, quietly.
void DataSet::dropPending() {
  if (state_ == State::Insert) current_ = pending_->rowBeforeInsert;
  if (isOpen()) state_ = State::Browse;
  pending_.reset();
}

const DataSet::Posted& DataSet::posted() const {
  static const Posted kNothing;
  return posted_ ? *posted_ : kNothing;
}

DataSet::Posted& DataSet::postedForWriting() {
  if (!posted_) posted_ = std::make_unique<Posted>();
  return *posted_;
}

std::size_t DataSet::heldRows() const {
  std::size_t held = posted().rows.size() + (pending_ ? 1 : 0) + (current_ ? 1 : 0);
  for (const Window& window : windows_) held += window.rows.size();
  return held;
}

DataSet::Located DataSet::locate(std::size_t row) const {
  throwUnlessRow(row);
  if (row == current_) return {state_ == State::Browse ? &currentRow_ : &pending_->row};
  if (row >= tableRows_) return {&posted().rows.at(posted().inserted.at(row - tableRows_))};
  const PackedRows& window = tableWindowOf(row);
  const std::size_t at = row % kWindowRows;
  if (at >= window.size()) return {};
  if (posted_ && !posted_->rows.empty()) {
    const Value key = window.value(at, shape_->keyIndex);
    if (auto found = posted_->rows.find(key.asInt()); found != posted_->rows.end() && !key.isNull())
      return {&found->second};
  }
  return {nullptr, &window, at};
}

// Past the table's last row a row is null in every field.
Value DataSet::valueAt(std::size_t row, std::size_t column) const {
  const Located located = locate(row);
  if (located.whole) return (*located.whole)[column];
  return located.packed ? located.packed->value(located.at, column) : Value();
}

DataSet::Row DataSet::rowAt(std::size_t row) const {
  const Located located = locate(row);
  if (located.whole) return *located.whole;
  return located.packed ? located.packed->row(located.at) : Row(shape_->columns.size());
}

const PackedRows& DataSet::tableWindowOf(std::size_t row) const {
  const std::size_t index = row / kWindowRows;
  auto kept = std::find_if(windows_.begin(), windows_.end(),
                           [&](const Window& window) { return window.index == index; });
  if (kept == windows_.end()) return fetchWindow(index).rows;
  std::rotate(windows_.begin(), kept, std::next(kept));
  return windows_.front().rows;
}

// Seeks past the nearest window before this one whose start is known, skipping the windows in
// between; from the start when no seek may be made.
const DataSet::Window& DataSet::fetchWindow(std::size_t index) const {
  const Row* after = nullptr;
  std::size_t from = 0;
  if (seekable_ && anchors_) {
    if (auto anchor = anchors_->upper_bound(index); anchor != anchors_->begin()) {
      --anchor;
      after = &anchor->second;
      from = anchor->first;
    }
  }
  Rows rows = read(after, (index - from) * kWindowRows, kWindowRows);
  if (rows.rows.size() == kWindowRows) keepAnchor(index + 1, rows.rows.back());
  windows_.insert(windows_.begin(), Window{index, PackedRows(rows.rows)});
  keepWindows(1);
  return windows_.front();
}

void DataSet::releaseWindows() {
  keepWindows(0);
}

void DataSet::keepWindows(std::size_t least) const {
  std::size_t kept = 0, bytes = 0;
  for (; kept < std::min(windows_.size(), kKeptWindows); ++kept) {
    bytes += windows_[kept].rows.bytes();
    if (kept >= least && bytes > kKeptBytes) break;
  }
  windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(kept), windows_.end());
}

void DataSet::keepAnchor(std::size_t window, const Row& lastRowBefore) const {
  if (hasNullSortValue(lastRowBefore)) return;
  if (!anchors_) anchors_ = std::make_unique<std::map<std::size_t, Row>>();
  (*anchors_)[window] = sortValues(lastRowBefore);
  if (anchors_->size() <= kKeptAnchors) return;
  bool drop = false;
  for (auto it = anchors_->begin(); it != anchors_->end(); drop = !drop)
    it = drop ? anchors_->erase(it) : std::next(it);
}

void DataSet::forgetFrom(std::size_t window) {
  std::erase_if(windows_, [&](const Window& kept) { return kept.index >= window; });
  if (anchors_) anchors_->erase(anchors_->upper_bound(window), anchors_->end());
}

void DataSet::makeCurrent(std::optional<std::size_t> row) {
  current_.reset();
  currentRow_ = row ? rowAt(*row) : Row();
  current_ = row;
}

void DataSet::throwUnlessRow(std::size_t row) const {
  if (row >= listedCount() && isOpen()) count();
  if (row >= listedCount()) {
    throw std::out_of_range("row " + std::to_string(row) + " of a list of " +
                            std::to_string(listedCount()));
  }
}

void DataSet::moveTo(std::size_t row) {
  throwUnlessRow(row);
  if (current_ == row) return;
  post();
  makeCurrent(row);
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
  count();
  startPending(Row(shape_->columns.size()));
  pending_->rowBeforeInsert = current_;
  current_ = listedCount();
  state_ = State::Insert;
  notify(Change::Kind::Appended);
}

void DataSet::edit() {
  if (!isOpen()) throw StoreError("the list is not open");
  if (state_ != State::Browse) return;
  if (!current_) throw StoreError("there is no current entry to edit");
  startPending(currentRow_);
  pending_->original = currentRow_;
  state_ = State::Edit;
}

void DataSet::setField(std::string_view name, Value value) {
  if (state_ != State::Edit && state_ != State::Insert)
    throw StoreError("setField needs edit() or append() first");
  std::size_t column = columnIndex(name);
  pending_->row[column] = std::move(value);
  pending_->touched[column] = true;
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
  pending_.reset();
  notify(Change::Kind::Posted);
}

void DataSet::postInsert() {
  const std::vector<std::string>& columns = shape_->columns;
  Row& row = pending_->row;
  std::string names, placeholders;
  Params values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!pending_->touched[i]) continue;
    names += (values.empty() ? "" : ", ") + quoted(columns[i]);
    placeholders += values.empty() ? "?" : ", ?";
    values.push_back(row[i]);
    if (std::string_view key = keyColumnOf(statement_->table, columns[i]); !key.empty()) {
      names += ", " + std::string(key);
      placeholders += ", casefold(?)";
      values.push_back(row[i]);
    }
  }
  std::string sql =
      "INSERT INTO " + statement_->table +
      (values.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + placeholders + ")") +
      " RETURNING " + statement_->keyColumn;
  std::int64_t key = database_.insertReturningKey(sql, values);
  row[shape_->keyIndex] = Value(key);
  Posted& posted = postedForWriting();
  posted.inserted.push_back(key);
  currentRow_ = row;
  posted.rows[key] = std::move(row);
}

void DataSet::postEdit() {
  const std::vector<std::string>& columns = shape_->columns;
  Row& row = pending_->row;
  std::string assignments;
  Params values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!pending_->touched[i] || row[i] == pending_->original[i]) continue;
    assignments += (values.empty() ? "" : ", ") + quoted(columns[i]) + " = ?";
    values.push_back(row[i]);
    if (std::string_view key = keyColumnOf(statement_->table, columns[i]); !key.empty()) {
      assignments += ", " + std::string(key) + " = casefold(?)";
      values.push_back(row[i]);
    }
  }
  if (values.empty()) return;
  const Value key = currentRow_[shape_->keyIndex];
  values.push_back(key);
  std::string sql = "UPDATE " + statement_->table + " SET " + assignments + " WHERE " +
                    statement_->keyColumn + " = ?";
  if (key.isNull() || database_.execute(sql, values) == 0) throw StoreError(kEntryGone);
  currentRow_ = row;
  postedForWriting().rows[key.asInt()] = std::move(row);
}

void DataSet::cancel() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  dropPending();
  notify(Change::Kind::Cancelled);
}

// A row of the table's part leaves it, and the rows after it move up; one this list inserted
// leaves the rows listed after the table's.
void DataSet::deleteCurrent() {
  if (state_ == State::Insert) {
    cancel();
    return;
  }
  if (!current_) throw StoreError("there is no current entry to delete");
  dropPending();
  count();
  const std::size_t row = *current_;
  const Value key = currentRow_[shape_->keyIndex];
  std::string sql = "DELETE FROM " + statement_->table + " WHERE " + statement_->keyColumn + " = ?";
  if (key.isNull() || database_.execute(sql, {key}) == 0) throw StoreError(kEntryGone);
  if (posted_) posted_->rows.erase(key.asInt());
  const std::vector<std::int64_t>& inserted = posted().inserted;
  if (auto mine = std::find(inserted.begin(), inserted.end(), key.asInt());
      mine != inserted.end()) {
    posted_->inserted.erase(mine);
  } else {
    --tableRows_;
    forgetFrom(row / kWindowRows);
  }
  const std::size_t left = listedCount();
  makeCurrent(left == 0 ? std::nullopt : std::optional<std::size_t>(std::min(row, left - 1)));
  notify(Change::Kind::Moved);
}

std::size_t DataSet::columnIndex(std::string_view name) const {
  return findColumn(shape_->columns, name);
}

void DataSet::notify(Change::Kind kind) const {
  if (onChange && isOpen()) onChange(Change{kind, current_});
}

}  // namespace store
