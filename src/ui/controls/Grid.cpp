#include "Grid.h"

#include "ui/protocol/Event.h"
#include "ui/session/Session.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ui {

namespace {

// The most bytes a text takes in the answer's JSON: its quotes and, for each byte, what its
// escape takes at most; a byte of another script at most as the replacement character that
// stands for it when it is not valid UTF-8.
std::size_t jsonTextBound(std::string_view text) {
  std::size_t bytes = 2;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    bytes += byte >= 0x80 ? 3 : byte < 0x20 ? 6 : (c == '"' || c == '\\') ? 2 : 1;
  }
  return bytes;
}

}  // namespace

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
  changedRows_ = {};
  resetPending_ = true;
  session().answer().requestFlush(*this);
}

void Grid::rowChanged(std::size_t row) {
  changed(kCurrent);
  if (resetPending_) return;
  auto at = std::ranges::lower_bound(changedRows_, row);
  if (at == changedRows_.end() || *at != row) changedRows_.insert(at, row);
  session().answer().requestFlush(*this);
}

void Grid::currentChanged() {
  changed(kCurrent);
}

std::string Grid::cellText(std::size_t row, const Column& column) {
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

bool Grid::beforeAnswer(AnswerWriter& answer) {
  answeredShort_ = false;
  if (!inBrowser()) return false;  // its rows go with the answer that creates it
  if (resetPending_) {
    resetPending_ = false;
    // What does not fit the page asks for: it holds no row of the new version yet.
    const std::size_t window = windowRows();
    // A current row beyond the first window arrives with its neighbours.
    std::int64_t cur = current();
    if (sendRows(answer, 0, window) && cur >= static_cast<std::int64_t>(window)) {
      sendRows(answer, static_cast<std::size_t>(cur) - window / 2, window);
    }
  }
  bool allSent = true;
  for (auto row = changedRows_.begin(); allSent && row != changedRows_.end(); ++row) {
    allSent = sendRows(answer, *row, 1);
  }
  changedRows_ = {};  // an idle grid keeps no block for them
  if (!allSent) askAgain(answer);
  askedAgain_ = false;
  if (data_) data_->rowsSent();
  return true;
}

// Sends the rows that there are of those asked for, as many from the first on as the answer
// has room for; false when it left some out.
bool Grid::sendRows(AnswerWriter& answer, std::size_t from, std::size_t count) {
  std::int64_t rows = total();
  if (rows <= 0 || from >= static_cast<std::size_t>(rows)) return true;
  count = std::min({count, kMaxRowsPerRequest, static_cast<std::size_t>(rows) - from});
  Json cells = Json::array();
  for (std::size_t row = from; row < from + count && answer.roomForRows(); ++row) {
    Json line = Json::array();
    std::size_t bytes = 3;  // its brackets and the comma after it
    for (const Column& column : *columns_) {
      std::string text = cellText(row, column);
      bytes += jsonTextBound(text) + 1;
      line.push_back(std::move(text));
    }
    if (!answer.takeRow(bytes)) break;
    cells.push_back(std::move(line));
  }
  const bool all = cells.size() == count;
  if (cells.empty()) return all;
  answer.queueOp({{field::kOp, op::kRows},
                  {field::kId, id()},
                  {field::kVersion, version_},
                  {field::kFrom, from},
                  {field::kCells, std::move(cells)}});
  return all;
}

// For a request for rows that the answer left some out of. The page asks again for the rows
// it lacks once an answer holds rows of the grid; when the request got none, rows of the same
// version, none of them, tell it so.
void Grid::answerShort(AnswerWriter& answer) {
  if (answeredShort_) return;  // once is enough for the whole answer
  answeredShort_ = true;
  answer.requestFlush(*this);
  answer.queueOp({{field::kOp, op::kRows},
                  {field::kId, id()},
                  {field::kVersion, version_},
                  {field::kFrom, 0},
                  {field::kCells, Json::array()}});
}

// For changed rows that did not fit into the answer. The page holds on to rows it has (changed
// ones would stay as they were): rows of a new version, none of them, have it drop what it
// holds and ask again for the rows it shows.
void Grid::askAgain(AnswerWriter& answer) {
  if (askedAgain_) return;  // once is enough for the whole answer
  askedAgain_ = true;
  answer.requestFlush(*this);
  ++version_;
  answer.queueOp({{field::kOp, op::kRows},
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
    out[prop::kColumns] = std::move(columns);
  }
  if (has(mask, kTitleFont)) out[prop::kTitleFont] = describeFont(*titleFont_);
  if (has(mask, kLoadingText)) out[prop::kLoadingText] = loadingText_.view();
  if (has(mask, kTotal)) {
    out[prop::kTotal] = total();
    out[prop::kMore] = data_ && data_->isOpen() && data_->moreRows();
  }
  if (has(mask, kCurrent)) out[prop::kCurrent] = current();
  if (has(mask, kVersion)) out[prop::kVersion] = version_;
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
    AnswerWriter& answer = session().answer();
    if (!sendRows(answer, from, count)) answerShort(answer);
    answer.requestFlush(*this);  // then its data may let go of what it read
  } else {
    Component::handle(event);
  }
}

}  // namespace ui
