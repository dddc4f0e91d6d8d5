/*
 * Passes the data set's changes to the grid and then to onDataChange, choosing the narrowest grid
 * update that fits: a full reset when the set was opened or its listed count differs from
 * shownRows_, else the current mark, else one row.
 */
#include "DataSource.h"

namespace forms {

using Kind = store::Change::Kind;

DataSource::DataSource(store::DataSet& data, ui::Grid& grid) : data_(data), grid_(grid) {
  data_.onChange = [this](const store::Change& change) { follow(change); };
  grid_.setData(this);
}

DataSource::~DataSource() {
  // The handler captures this, so it must go before the object does.
  data_.onChange = nullptr;
  grid_.setData(nullptr);
}

std::string DataSource::text(std::size_t row, std::string_view field) {
  return data_.fieldAt(row, field).asText();
}

void DataSource::countAllRows() {
  shownRows_ = data_.recordCount();
}

void DataSource::follow(const store::Change& change) {
  bool rowsChanged = change.kind == Kind::Opened || data_.listedCount() != shownRows_;
  if (rowsChanged) {
    shownRows_ = data_.listedCount();
    grid_.rowsReset();
  } else if (change.kind == Kind::Moved) {
    grid_.currentChanged();
  } else if (auto row = data_.currentRow()) {
    grid_.rowChanged(*row);
  }
  if (onDataChange && data_.isOpen()) onDataChange();
}

}  // namespace forms
