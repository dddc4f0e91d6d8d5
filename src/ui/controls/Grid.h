// A read-only data grid bound to rows that live on the server. The browser holds only the rows
// it shows: the grid sends a window of them when its data opens and more when the page asks.
#pragma once

#include "ui/Component.h"
#include "ui/Interned.h"
#include "ui/Text.h"
#include "ui/protocol/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What a grid shows. Implemented over the application's data set; rows are 0-based.
class GridData {
 public:
  virtual ~GridData() = default;
  virtual bool isOpen() const = 0;
  // The rows known so far. A long list may know only its first rows at first: then moreRows()
  // is true until countAllRows() has counted the rest.
  virtual std::size_t rowCount() const = 0;
  virtual bool moreRows() const { return false; }
  virtual void countAllRows() {}
  // The stored text of a field in a row; empty for an unknown field. May read the rows from
  // where they live.
  virtual std::string text(std::size_t row, std::string_view field) = 0;
  // The current row, or nothing for an empty or closed list.
  virtual std::optional<std::size_t> currentRow() const = 0;
  // Makes a row current (the visitor picked it).
  virtual void moveTo(std::size_t row) = 0;
  // The grid has sent what the answer in hand carries: what was read for it may go.
  virtual void rowsSent() {}
};

class Grid : public Component {
 public:
  struct Column {
    std::string field;
    std::string title;
    int width = 64;
    bool visible = true;
    Alignment alignment = Alignment::Left;
    // The text shown for a stored value; unset shows the value as it is.
    std::function<std::string(std::string_view stored)> displayText = {};
  };

  Grid(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kGrid; }

  // The columns as designed; a design that every session's grid shows may be shared. At most
  // kMaxColumns.
  using Columns = std::shared_ptr<const std::vector<Column>>;
  void setColumns(std::vector<Column> columns);
  void setColumns(Columns columns);
  const std::vector<Column>& columns() const { return *columns_; }
  // Whether this grid shows a column, which starts as designed.
  bool columnVisible(std::size_t index) const;
  void setColumnVisible(std::size_t index, bool visible);
  static constexpr std::size_t kMaxColumns = 64;
  void setTitleFont(const Font& f);
  void setLoadingText(Text t) { assign(loadingText_, std::move(t), kLoadingText); }

  // Binds the grid to its rows; null unbinds. The data must outlive the grid or be unbound.
  void setData(GridData* data);
  GridData* data() const { return data_; }

  // The data's owner reports changes so the browser follows:
  void rowsReset();                  // opened, reopened, closed, rows added or removed
  void rowChanged(std::size_t row);  // one row's values changed
  void currentChanged();             // another row became current

  // The text a cell shows: the column's display text of the stored value.
  std::string cellText(std::size_t row, const Column& column);

  // A click on a cell (the row became current first).
  std::function<void(Grid& sender, std::size_t row, const std::string& field)> onCellClick;
  // A double click on a row, once it became current. Calling dblClick() runs it in code.
  Handler onDblClick;
  void dblClick() { run(onDblClick); }

  // The height the browser draws each row at; the page takes it from the runtime's settings.
  static constexpr int kRowHeight = 22;
  // Rows the browser gets with every reset: those the grid shows and as many again, which is
  // what the page would ask for. When the data knows only some of its rows, the browser asks
  // for those after them, which has the rest counted.
  std::size_t windowRows() const;
  // The most rows one request of the page may ask for (sent with the runtime's settings).
  static constexpr std::size_t kMaxRowsPerRequest = 500;
  // The most rows the grids send with one answer, however many requests for rows it answers,
  // and the most bytes of JSON text those rows may take (counted as their texts take at most
  // once escaped), so that long texts cannot make an answer large. A page asks for the rows it
  // shows and a margin, a few hundred at a time; a request for rows that finds no room left in
  // the answer gets those that fit, possibly none, and the page asks again for the rest. The
  // first row of an answer is sent whatever its size.
  static constexpr std::size_t kMaxRowsPerAnswer = 2000;
  static constexpr std::size_t kMaxRowBytesPerAnswer = std::size_t{256} * 1024;

 protected:
  void writeProps(Json& out, PropMask mask) const override;
  void handle(const Event& event) override;
  bool beforeAnswer(AnswerWriter& answer) override;

 private:
  enum : int {
    kColumns = kFirstOwnProp,
    kTitleFont,
    kLoadingText,
    kTotal,
    kCurrent,
    kVersion,
  };
  bool sendRows(AnswerWriter& answer, std::size_t from, std::size_t count);
  void answerShort(AnswerWriter& answer);
  void askAgain(AnswerWriter& answer);
  void selectRow(std::int64_t row);
  std::int64_t total() const;
  std::int64_t current() const;

  Columns columns_ = std::make_shared<const std::vector<Column>>();
  std::uint64_t visibleColumns_ = 0;  // a bit for each column
  const Font* titleFont_ = &interned(Font{});
  Text loadingText_;
  GridData* data_ = nullptr;
  std::uint32_t version_ = 0;
  bool resetPending_ = false;
  bool askedAgain_ = false;               // in the answer being made
  bool answeredShort_ = false;            // in the answer being made
  std::vector<std::size_t> changedRows_;  // ascending, each once
};

}  // namespace ui
