/*
 * Shows a sorted query as numbered rows, read in windows of kWindowRows as they are asked for, and
 * changes entries one at a time. Rows of the table are numbered first, then those inserted through
 * this object. Reads go through locate, which tries the current row, the inserted rows and then
 * the windows, fetching one on a miss. append or edit starts pending_, setField changes it, and
 * post writes it and records the result in posted_, which overlays the windows until the list is
 * loaded again. The table's row total is known only after count, or when the first window holds
 * the whole list.
 */
#include "store/DataSet.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>
#include <utility>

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

bool sameLetters(char a, char b) {
  // tolower is undefined for negative values, which a plain char may hold, hence the casts.
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

std::size_t findColumn(const std::vector<std::string>& columns, std::string_view name) {
  // An exact match wins over one that differs in case, wherever the two stand.
  auto found = std::find(columns.begin(), columns.end(), name);
  if (found == columns.end())
    found = std::find_if(columns.begin(), columns.end(), [&](const std::string& column) {
      return column.size() == name.size() &&
             std::equal(column.begin(), column.end(), name.begin(), sameLetters);
    });
  if (found == columns.end()) throw StoreError("no such field: " + std::string(name));
  return static_cast<std::size_t>(found - columns.begin());
}

}  // namespace

void DataSet::open(const ListQuery& query) {
  std::shared_ptr<const ListStatements> statements = listStatements(query, database_.listWriter());
  Params filter;
  for (const ListQuery::Match& match : query.filter) filter.push_back(match.value);
  // load runs on the members, so the new query goes in first and the former one waits in the
  // locals. If the read fails, swapping back leaves the former list as it was.
  std::swap(statements_, statements);
  std::swap(filter_, filter);
  try {
    takeFirstRows(load());
  } catch (...) {
    std::swap(statements_, statements);
    std::swap(filter_, filter);
    throw;
  }
  notify(Change::Kind::Opened);
}

void DataSet::requery() {
  if (!isOpen()) return;
  // Read before anything is changed, so a failed query leaves the list and its pending edit alone.
  std::vector<Row> firstRows = load();
  dropPending();
  std::optional<Value> keptKey;
  // Taken after dropPending, which brings current_ back from a pending insert to the row before
  // it. When the key is not found again, the first row stays current.
  if (current_) keptKey = currentRow_[statements_->keyIndex()];
  takeFirstRows(std::move(firstRows));
  if (keptKey && !keptKey->isNull()) {
    if (std::optional<std::size_t> place = placeOf(*keptKey)) makeCurrent(place);
  }
  notify(Change::Kind::Opened);
}

void DataSet::close() {
  state_ = State::Closed;
  statements_.reset();
  filter_.clear();
  tableRows_ = 0;
  counted_ = false;
  windows_.clear();
  // clear() keeps the vector's storage; this asks for it to be released.
  windows_.shrink_to_fit();
  anchors_.reset();
  posted_.reset();
  current_.reset();
  currentRow_.clear();
  pending_.reset();
}

const std::vector<std::string>& DataSet::columns() const {
  static const std::vector<std::string> kNone;
  return statements_ ? statements_->columns() : kNone;
}

// Only the first window is read, and one row more, which tells whether others follow.
std::vector<DataSet::Row> DataSet::load() {
  // Rows inserted here are not left out: after a load they count as rows of the table, and
  // takeFirstRows forgets posted_.
  return read(nullptr, 0, kWindowRows + 1, false).rows;
}

void DataSet::takeFirstRows(std::vector<Row> rows) {
  // At most kWindowRows rows means the extra one was not there, so the total is known without a
  // count query.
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
  // Comes last because it reads through locate, which looks at windows_, tableRows_, posted_ and
  // state_.
  makeCurrent(tableRows_ == 0 ? std::nullopt : std::optional<std::size_t>(0));
}

Rows DataSet::run(const ListStatements::Statement& statement) {
  return database_.query(statement.sql, statement.params);
}

// One pass over the index that orders the list, and a look for a row whose sort column holds
// null, which would keep a seek from finding the rows that sort beside the nulls (the key column
// never does). Both are answered from the index alone.
void DataSet::count() {
  // The total is taken once per load. append calls this before its first insert, so rows inserted
  // here are not counted both in tableRows_ and in posted_.
  if (counted_) return;
  Rows counts = run(statements_->count(filter_));
  tableRows_ = static_cast<std::size_t>(counts.rows.at(0).at(0).asInt());
  counted_ = true;
  const std::optional<ListStatements::Statement> nulls = statements_->nullSortValue(filter_);
  seekable_ = !nulls || run(*nulls).rows.empty();
}

Rows DataSet::read(const Row* anchor, std::size_t offset, std::size_t limit, bool withoutInserted) {
  static const std::vector<std::int64_t> kNone;
  const std::vector<std::int64_t>& without = withoutInserted ? posted().inserted : kNone;
  // Rows inserted here are numbered after the table's, so a window that also held them would list
  // them twice and shift the others.
  return run(statements_->window(filter_, anchor, without, limit, offset));
}

DataSet::Row DataSet::sortValues(const Row& row) const {
  Row values;
  for (const ListStatements::SortTerm& term : statements_->order())
    values.push_back(row[term.column]);
  return values;
}

bool DataSet::hasNullSortValue(const Row& row) const {
  const std::vector<ListStatements::SortTerm>& order = statements_->order();
  return std::any_of(order.begin(), order.end(), [&](const ListStatements::SortTerm& term) {
    // In SQL nothing compares as less or greater than null, so such a row can neither start a seek
    // nor be placed by counting.
    return row[term.column].isNull();
  });
}

// The place of the row with `key` in the list: in the first window, or counted as the rows that
// sort ahead of it.
std::optional<std::size_t> DataSet::placeOf(const Value& key) {
  if (!windows_.empty()) {
    // Row numbers in this window are places in the list only while window 0 is in front, as it is
    // right after takeFirstRows.
    const PackedRows& first = windows_.front().rows;
    for (std::size_t row = 0; row < first.size(); ++row) {
      if (first.value(row, statements_->keyIndex()) == key) return row;
    }
  }
  if (listedAll()) return std::nullopt;
  count();
  if (!seekable_) return std::nullopt;
  Rows found = run(statements_->rowByKey(filter_, key));
  if (found.rows.empty() || hasNullSortValue(found.rows[0])) return std::nullopt;
  Rows counted = run(statements_->countAhead(filter_, sortValues(found.rows[0])));
  // Places start at 0, so a row with 130 rows ahead of it is at place 130.
  return static_cast<std::size_t>(counted.rows.at(0).at(0).asInt());
}

std::size_t DataSet::listedCount() const {
  if (!isOpen()) return 0;
  // With 40 table rows, two inserted and one pending this gives 43. Before count, tableRows_
  // covers the first window only.
  return tableRows_ + posted().inserted.size() + (state_ == State::Insert ? 1 : 0);
}

std::size_t DataSet::recordCount() {
  if (isOpen()) count();
  return listedCount();
}

void DataSet::startPending(Row row) {
  pending_ = std::make_unique<Pending>();
  pending_->touched.assign(statements_->columns().size(), false);
  pending_->row = std::move(row);
}

// Puts the list back as it was before the pending edit or insert, quietly.
void DataSet::dropPending() {
  // Needs pending_, so it comes before the reset. currentRow_ needs no repair, as append leaves it
  // alone.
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

// The result points into windows_, posted_, currentRow_ or pending_, so use it before another row
// is fetched or changed.
DataSet::Located DataSet::locate(std::size_t row) {
  throwUnlessRow(row);
  if (row == current_) return {state_ == State::Browse ? &currentRow_ : &pending_->row};
  // With 40 table rows, row 41 is inserted[1].
  if (row >= tableRows_) return {&posted().rows.at(posted().inserted.at(row - tableRows_))};
  const PackedRows& window = tableWindowOf(row);
  const std::size_t at = row % kWindowRows;
  // The table may have lost rows to others since it was counted, which leaves a window shorter
  // than expected.
  if (at >= window.size()) return {};
  // Windows are not rewritten after an edit, so the posted row takes precedence over the packed
  // one.
  if (posted_ && !posted_->rows.empty()) {
    const Value key = window.value(at, statements_->keyIndex());
    if (auto found = posted_->rows.find(key.asInt()); found != posted_->rows.end() && !key.isNull())
      return {&found->second};
  }
  return {nullptr, &window, at};
}

// Past the table's last row a row is null in every field.
Value DataSet::valueAt(std::size_t row, std::size_t column) {
  const Located located = locate(row);
  if (located.whole) return (*located.whole)[column];
  return located.packed ? located.packed->value(located.at, column) : Value();
}

DataSet::Row DataSet::rowAt(std::size_t row) {
  const Located located = locate(row);
  if (located.whole) return *located.whole;
  return located.packed ? located.packed->row(located.at) : Row(statements_->columns().size());
}

const PackedRows& DataSet::tableWindowOf(std::size_t row) {
  const std::size_t index = row / kWindowRows;
  auto kept = std::find_if(windows_.begin(), windows_.end(),
                           [&](const Window& window) { return window.index == index; });
  if (kept == windows_.end()) return fetchWindow(index).rows;
  // Keeps windows_ in order of use, latest first, which keepWindows relies on to drop the oldest.
  std::rotate(windows_.begin(), kept, std::next(kept));
  return windows_.front().rows;
}

// Seeks past the nearest window before this one whose start is known, skipping the windows in
// between; from the start when no seek may be made.
const DataSet::Window& DataSet::fetchWindow(std::size_t index) {
  const Row* after = nullptr;
  std::size_t from = 0;
  if (seekable_ && anchors_) {
    // Steps back from the first anchor past `index` to the nearest at or before it. With anchors
    // for windows 1 and 4, window 6 is read from anchor 4, skipping two windows of rows.
    if (auto anchor = anchors_->upper_bound(index); anchor != anchors_->begin()) {
      --anchor;
      after = &anchor->second;
      from = anchor->first;
    }
  }
  Rows rows = read(after, (index - from) * kWindowRows, kWindowRows);
  // A short window ends the list, so no window follows that would need an anchor.
  if (rows.rows.size() == kWindowRows) keepAnchor(index + 1, rows.rows.back());
  windows_.insert(windows_.begin(), Window{index, PackedRows(rows.rows)});
  // The new window stays even when it alone exceeds kKeptBytes, since a reference to it is
  // returned.
  keepWindows(1);
  return windows_.front();
}

void DataSet::releaseWindows() {
  keepWindows(0);
}

void DataSet::keepWindows(std::size_t least) {
  std::size_t kept = 0, bytes = 0;
  for (; kept < std::min(windows_.size(), kKeptWindows); ++kept) {
    bytes += windows_[kept].rows.bytes();
    // Windows of 200 and 100 KiB come to 300, past the 256 allowed, so the second goes, and all
    // older ones with it.
    if (kept >= least && bytes > kKeptBytes) break;
  }
  windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(kept), windows_.end());
}

void DataSet::keepAnchor(std::size_t window, const Row& lastRowBefore) {
  if (hasNullSortValue(lastRowBefore)) return;
  if (!anchors_) anchors_ = std::make_unique<std::map<std::size_t, Row>>();
  (*anchors_)[window] = sortValues(lastRowBefore);
  if (anchors_->size() <= kKeptAnchors) return;
  bool drop = false;
  // Starts by keeping, so 257 anchors become 129 and the lowest survives. A window whose anchor is
  // gone is reached from an earlier one with a larger offset.
  for (auto it = anchors_->begin(); it != anchors_->end(); drop = !drop)
    it = drop ? anchors_->erase(it) : std::next(it);
}

void DataSet::forgetFrom(std::size_t window) {
  std::erase_if(windows_, [&](const Window& kept) { return kept.index >= window; });
  // The anchor of `window` is the last row before it, which a deletion inside `window` does not
  // move. Deleting in window 3 keeps anchor 3 and drops those from 4 on.
  if (anchors_) anchors_->erase(anchors_->upper_bound(window), anchors_->end());
}

void DataSet::makeCurrent(std::optional<std::size_t> row) {
  // Cleared first, or locate would answer with the old currentRow_ when the number is unchanged,
  // as after a deletion. If the read throws, no row is current.
  current_.reset();
  currentRow_ = row ? rowAt(*row) : Row();
  current_ = row;
}

void DataSet::throwUnlessRow(std::size_t row) {
  // Counts only when the row lies past those known, so reading within the first window costs no
  // count.
  if (row >= listedCount() && isOpen()) count();
  if (row >= listedCount()) {
    throw std::out_of_range("row " + std::to_string(row) + " of a list of " +
                            std::to_string(listedCount()));
  }
}

void DataSet::moveTo(std::size_t row) {
  throwUnlessRow(row);
  if (current_ == row) return;
  // If posting throws, the current row and its edit stay. Otherwise listeners hear Posted for the
  // old row before Moved.
  post();
  makeCurrent(row);
  notify(Change::Kind::Moved);
}

Value DataSet::field(std::string_view name) const {
  // Comes before the name lookup, which would throw on a closed list as it has no columns. An open
  // list throws for an unknown name even without a current row.
  if (!isOpen()) return Value();
  std::size_t column = columnIndex(name);
  if (!current_) return Value();
  return (state_ == State::Browse ? currentRow_ : pending_->row)[column];
}

Value DataSet::fieldAt(std::size_t row, std::string_view name) {
  return valueAt(row, columnIndex(name));
}

void DataSet::append() {
  if (!isOpen()) throw StoreError("the list is not open");
  post();
  count();
  startPending(Row(statements_->columns().size()));
  pending_->rowBeforeInsert = current_;
  // Taken while state_ is not yet Insert, which adds one to listedCount: after 40 rows the new one
  // is number 40 and the count becomes 41.
  current_ = listedCount();
  state_ = State::Insert;
  notify(Change::Kind::Appended);
}

void DataSet::edit() {
  if (!isOpen()) throw StoreError("the list is not open");
  // A second edit() keeps the changes already pending.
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
  // Reached only when the write succeeded; after an exception the pending row remains, to be
  // corrected, posted again or cancelled.
  state_ = State::Browse;
  pending_.reset();
  notify(Change::Kind::Posted);
}

void DataSet::postInsert() {
  Row& row = pending_->row;
  const ListStatements::Statement insert = statements_->insert(row, pending_->touched);
  std::int64_t key = database_.insertReturningKey(insert.sql, insert.params);
  row[statements_->keyIndex()] = Value(key);
  Posted& posted = postedForWriting();
  posted.inserted.push_back(key);
  // Copied before the move below empties `row`. current_ stays valid: after 40 table rows, pending
  // row 40 becomes inserted[0].
  currentRow_ = row;
  posted.rows[key] = std::move(row);
}

void DataSet::postEdit() {
  Row& row = pending_->row;
  std::vector<bool> changed = pending_->touched;
  // A field set back to its original value is not written.
  for (std::size_t i = 0; i < row.size(); ++i)
    changed[i] = changed[i] && row[i] != pending_->original[i];
  // Taken from the row as it was read, since the pending row's key field may have been set.
  const Value key = currentRow_[statements_->keyIndex()];
  const std::optional<ListStatements::Statement> update = statements_->update(row, changed, key);
  if (!update) return;
  // No row changed means the entry has gone from the table.
  if (key.isNull() || database_.execute(update->sql, update->params) == 0)
    throw StoreError(kEntryGone);
  currentRow_ = row;
  // The row keeps its place even when a sort column changed; only a new load orders it again.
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
  // Needed before the decrement below, as tableRows_ may still cover only the first window.
  count();
  const std::size_t row = *current_;
  const Value key = currentRow_[statements_->keyIndex()];
  const ListStatements::Statement remove = statements_->remove(key);
  if (key.isNull() || database_.execute(remove.sql, remove.params) == 0)
    throw StoreError(kEntryGone);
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
  // The following row takes the deleted one's number. Deleting row 9 of 10 leaves nine, so min(9,
  // 8) makes row 8 current.
  makeCurrent(left == 0 ? std::nullopt : std::optional<std::size_t>(std::min(row, left - 1)));
  notify(Change::Kind::Moved);
}

std::size_t DataSet::columnIndex(std::string_view name) const {
  return findColumn(columns(), name);
}

void DataSet::notify(Change::Kind kind) const {
  if (onChange && isOpen()) onChange(Change{kind, current_});
}

}  // namespace store
