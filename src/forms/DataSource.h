// Links a grid to a data set: the grid shows the data set's rows and current row, picking a
// row in the grid moves the data set, and every change of the data set reaches the grid and
// the change handler.
#pragma once

#include "store/DataSet.h"
#include "ui/controls/Grid.h"

#include <functional>

namespace forms {

class DataSource : public ui::GridData {
 public:
  DataSource(store::DataSet& data, ui::Grid& grid);
  ~DataSource() override;
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  // Runs after every change of the data set while it is open: opened, current row moved, a
  // field set, posted, cancelled, a row appended.
  std::function<void()> onDataChange;

  bool isOpen() const override { return data_.isOpen(); }
  std::size_t rowCount() const override { return data_.listedCount(); }
  bool moreRows() const override { return !data_.listedAll(); }
  void countAllRows() override;
  std::string text(std::size_t row, std::string_view field) override;
  std::optional<std::size_t> currentRow() const override { return data_.currentRow(); }
  void moveTo(std::size_t row) override { data_.moveTo(row); }
  void rowsSent() override { data_.releaseWindows(); }

 private:
  void follow(const store::Change& change);

  store::DataSet& data_;
  ui::Grid& grid_;
  std::size_t shownRows_ = 0;
};

}  // namespace forms
