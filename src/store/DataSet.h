// The list query: a static snapshot of one SELECT over one table, with a current row, whose
// changes are written through to the table at once.
//
// The statement's columns must be columns of the table, among them its key column; each post or
// delete is one statement, committed by itself. Listeners hear of changes through onChange, which
// is never called while the list is closed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Database.h"

namespace store {

// What happened to a list, and its current row afterwards.
struct Change {
  enum class Kind {
    Opened,        // open(), a reopen, requery()
    Moved,         // the current row moved, by moveTo() or after deleteCurrent()
    FieldChanged,  // setField() during edit or insert
    Posted,        // post() ended an edit or insert
    Cancelled,     // cancel() ended an edit or insert, or deleteCurrent() dropped an insert
    Appended,      // append() added a new row, now current
  };
  Kind kind;
  std::optional<std::size_t> row;

  friend bool operator==(const Change&, const Change&) = default;
};

class DataSet {
 public:
  enum class State { Closed, Browse, Insert, Edit };

  // `database` must outlive the list. `table` and `keyColumn` are identifiers fixed by the caller's
  // code, never outside input. Throws StoreError when either is not a plain identifier.
  DataSet(Database& database, std::string table, std::string keyColumn);

  // Runs the SELECT and holds all its rows; the current row is the first, or none when empty.
  // Drops a pending edit or insert. Raises Opened. Throws StoreError on an error or when the result
  // lacks the key column; the list is then left as it was.
  void open(std::string sql, Params params = {});
  // Runs the same statement with the same parameters again, dropping a pending edit or insert.
  // The current row stays on the row with the same key when it still exists, else on the first.
  // Raises Opened. Does nothing when closed. Throws StoreError as open() does.
  void requery();
  // Drops the snapshot and any pending edit or insert. Raises nothing.
  void close();

  bool isOpen() const { return state_ != State::Closed; }
  State state() const { return state_; }
  // The statement's column names; empty when closed.
  const std::vector<std::string>& columns() const { return columns_; }
  // Rows in the snapshot, counting a row being inserted; 0 when closed.
  std::size_t recordCount() const { return rows_.size(); }
  std::optional<std::size_t> currentRow() const { return current_; }

  // Makes `row` current and raises Moved; does nothing when it already is. A pending edit or
  // insert is posted first (when that throws, nothing moves). Throws std::out_of_range when there
  // is no such row.
  void moveTo(std::size_t row);

  // The named field of the current row; null when the list is closed or has no current row.
  // Throws StoreError naming the field when an open list has no such column.
  Value field(std::string_view name) const;
  // The named field of `row`. Throws std::out_of_range when there is no such row, StoreError as
  // field() does.
  Value fieldAt(std::size_t row, std::string_view name) const;

  // Adds an empty row at the end, makes it current and enters Insert; raises Appended. A pending
  // edit or insert is posted first. Throws StoreError when closed.
  void append();
  // Enters Edit on the current row; raises nothing; does nothing during an edit or insert. Throws
  // StoreError when closed or when there is no current row.
  void edit();
  // Sets a field of the row being edited or inserted, visible in the snapshot at once; raises
  // FieldChanged. Throws StoreError outside Edit and Insert and for an unknown field.
  void setField(std::string_view name, Value value);
  // Insert: inserts the fields that were set and stores the key the table assigned in the row.
  // Edit: updates the fields whose value changed, by key. Then returns to Browse and raises
  // Posted; does nothing outside Edit and Insert. Throws StoreError on an error, and "the entry no
  // longer exists" when the edited row was deleted meanwhile; the edit or insert then stays
  // pending.
  void post();
  // Insert: removes the new row, the row current before append() becoming current again.
  // Edit: restores the row's values. Then returns to Browse and raises Cancelled; does nothing
  // outside Edit and Insert.
  void cancel();
  // Deletes the current row from the table by key and from the snapshot; the row taking its
  // place (same index, else the new last row, else none) becomes current and Moved is raised.
  // During an insert, cancels it instead; during an edit, drops the changes first. Throws
  // StoreError when there is no current row, on an error, and "the entry no longer exists" when
  // the row was deleted meanwhile (the snapshot then keeps it).
  void deleteCurrent();

  std::function<void(const Change&)> onChange;

 private:
  Rows load() const;
  void takeSnapshot(Rows rows);
  void dropPending();
  void postInsert();
  void postEdit();
  std::size_t columnIndex(std::string_view name) const;
  const Value& key(const std::vector<Value>& row) const { return row[keyIndex_]; }
  void notify(Change::Kind kind) const;

  Database& database_;
  std::string table_;
  std::string keyColumn_;
  std::string sql_;
  Params params_;

  State state_ = State::Closed;
  std::vector<std::string> columns_;
  std::size_t keyIndex_ = 0;
  std::vector<std::vector<Value>> rows_;
  std::optional<std::size_t> current_;

  // The pending edit or insert: which fields were set, the row's values before an edit, the row
  // current before an insert.
  std::vector<bool> touched_;
  std::vector<Value> original_;
  std::optional<std::size_t> rowBeforeInsert_;
};

}  // namespace store
