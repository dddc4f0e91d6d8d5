#include "Grid.h"

#include "Event.h"
#include "Session.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ui {

void Grid::setColumns(std::vector<Column> columns) {
  setColumns(std::make_shared<const std::vector<Column>>(std::move(columns)));
}

void Grid::setColumns(Columns columns) {
  if (columns->size() > kMaxColumns) {
    throw std::invalid_argument("a grid shows at most " + std::to_string(kMaxColumns) +
                                " columns, not " + std::to_string(columns->size()));
  }
  columns_ = std::move(columns);
  visibleColumns_ = 0;
  for (std::size_t i = 0; i < columns_->size(); ++i) {
    if ((*columns_)[i].visible) visibleColumns_ |= std::uint64_t{1} << i;
  }
  changed(kColumns);
  rowsReset();
}

bool Grid::columnVisible(std::size_t index) const {
  if (index >= columns_->size()) throw std::out_of_range("no column " + std::to_string(index));
  return (visibleColumns_ >> index) & 1U;
}

void Grid::setColumnVisible(std::size_t index, bool visible) {
  if (columnVisible(index) == visible) return;
  visibleColumns_ ^= std::uint64_t{1} << index;
  changed(kColumns);
}

void Grid::setTitleFont(const Font& f) {
  if (*titleFont_ == f) return;
  titleFont_ = &interned(f);
  changed(kTitleFont);
}

void Grid::setData(GridData* data) {
  data_ = data;
  rowsReset();
}

void Grid::rowsReset() {
  ++version_;
  changed(kVersion);
  changed(kTotal);
  changed(kCurrent);
  changedRows_.clear();
  resetPending_ = true;
  session().requestFlush(*this);
}

void Grid::rowChanged(std::size_t row) {
  changed(kCurrent);
  if (resetPending_) return;
  changedRows_.insert(row);
  session().requestFlush(*this);
}

void Grid::currentChanged() {
  changed(kCurrent);
}

std::string Grid::cellText(std::size_t row, const Column& column) const {
  std::string stored = data_ ? data_->text(row, column.field) : std::string();
  return column.displayText ? column.displayText(stored) : stored;
}

std::size_t Grid::windowRows() const {
  return 2 * (static_cast<std::size_t>(std::max(height(), 0) / kRowHeight) + 2);
}

std::int64_t Grid::total() const {
  return data_ && data_->isOpen() ? static_cast<std::int64_t>(data_->rowCount()) : 0;
}

std::int64_t Grid::current() const {
  auto row = data_ && data_->isOpen() ? data_->currentRow() : std::nullopt;
  return row ? static_cast<std::int64_t>(*row) : -1;
}

bool Grid::beforeAnswer() {
  if (!inBrowser()) return false;  // its rows go with the answer that creates it
  bool allSent = true;
  if (resetPending_) {
    resetPending_ = false;
    const std::size_t window = windowRows();
    allSent = sendRows(0, window);
    // A current row beyond the first window arrives with its neighbours.
    std::int64_t cur = current();
    if (allSent && cur >= static_cast<std::int64_t>(window)) {
      allSent = sendRows(static_cast<std::size_t>(cur) - window / 2, window);
    }
  }
  for (auto row = changedRows_.begin(); allSent && row != changedRows_.end(); ++row) {
    allSent = sendRows(*row, 1);
  }
  changedRows_.clear();
  if (!allSent) askAgain();
  askedAgain_ = false;
  return true;
}

// Sends the rows that there are of those asked for, all or, when the answer has no room left
// for them, none (then false).
bool Grid::sendRows(std::size_t from, std::size_t count) {
  std::int64_t rows = total();
  if (rows <= 0 || from >= static_cast<std::size_t>(rows)) return true;
  count = std::min({count, kMaxRowsPerRequest, static_cast<std::size_t>(rows) - from});
  std::size_t& left = session().gridRowsLeft_;
  if (count > left) return false;
  left -= count;
  Json cells = Json::array();
  for (std::size_t row = from; row < from + count; ++row) {
    Json line = Json::array();
    for (const Column& column : *columns_) line.push_back(cellText(row, column));
    cells.push_back(std::move(line));
  }
  session().queueOp({{field::kOp, op::kRows},
                     {field::kId, id()},
                     {field::kVersion, version_},
                     {field::kFrom, from},
                     {field::kCells, cells}});
  return true;
}

// For rows that did not fit into the answer. The page holds on to rows it has (changed ones
// would stay as they were) and waits for those it asked for: rows of a new version, none of
// them, have it drop what it holds and ask again for the rows it shows.
void Grid::askAgain() {
  if (askedAgain_) return;  // once is enough for the whole answer
  askedAgain_ = true;
  session().requestFlush(*this);
  ++version_;
  session().queueOp({{field::kOp, op::kRows},
                     {field::kId, id()},
                     {field::kVersion, version_},
                     {field::kFrom, 0},
                     {field::kCells, Json::array()}});
}

void Grid::selectRow(std::int64_t row) {
  if (!data_ || row < 0 || row >= total()) return;
  data_->moveTo(static_cast<std::size_t>(row));
  currentChanged();
}

void Grid::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kColumns)) {
    Json columns = Json::array();
    for (std::size_t i = 0; i < columns_->size(); ++i) {
      const Column& c = (*columns_)[i];
      columns.push_back({{"field", c.field},
                         {"title", c.title},
                         {"width", c.width},
                         {"visible", columnVisible(i)},
                         {"align", alignmentName(c.alignment)}});
    }
    out["columns"] = std::move(columns);
  }
  if (has(mask, kTitleFont)) out["titleFont"] = describeFont(*titleFont_);
  if (has(mask, kLoadingText)) out["loadingText"] = loadingText_.view();
  if (has(mask, kTotal)) {
    out["total"] = total();
    out["more"] = data_ && data_->isOpen() && data_->moreRows();
  }
  if (has(mask, kCurrent)) out["current"] = current();
  if (has(mask, kVersion)) out["version"] = version_;
}

void Grid::handle(const Event& event) {
  if (event.type == event::kCell) {
    selectRow(event.row);
    if (onCellClick && event.row >= 0 && event.row < total()) {
      onCellClick(*this, static_cast<std::size_t>(event.row), event.text);
    }
  } else if (event.type == event::kDblClick) {
    selectRow(event.row);
    dblClick();
  } else if (event.type == event::kRows && event.row >= 0 && event.count > 0) {
    const auto from = static_cast<std::size_t>(event.row);
    const auto count = static_cast<std::size_t>(event.count);
    // Only the page's asking has the rest counted: a reset sends the rows known so far.
    if (data_ && data_->isOpen() && data_->moreRows() && from + count > data_->rowCount()) {
      data_->countAllRows();
      changed(kTotal);
    }
    if (!sendRows(from, count)) askAgain();
  } else {
    Component::handle(event);
  }
}

}  // namespace ui
