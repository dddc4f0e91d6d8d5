// The list query: a static snapshot of one SELECT over one table, with a current row, whose
// changes are written through to the table at once.
//
// The statement is "SELECT columns FROM table ..." with no LIMIT of its own; its columns must be
// columns of the table, among them its integer key column. Each post or delete is one statement,
// committed by itself. Listeners hear of changes through onChange, which is never called while
// the list is closed.
//
// A long list opens as quickly as a short one and stays small. open() reads only the first window
// of rows; the keys of the rows after it are read in the statement's order when first needed (a
// row beyond the window, the exact count, an append or a delete), and the rows themselves are
// fetched by key a window at a time as they are read, a few windows being kept. Rows after the
// first window are therefore listed as the table stands when they are first needed; a row that
// entered the first window's range meanwhile is listed after the window. A kept row keeps the
// values it was fetched with; a row fetched again after its window was dropped shows the table
// as it is then. The row being edited or inserted and the rows this list posted always read as
// this list left them. A row that was deleted elsewhere before it was fetched reads as null in
// every field but its key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/Database.h"
#include "store/RowWindow.h"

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
  // Rows read at open and fetched by one statement later: a screenful of a grid and a margin.
  static constexpr std::size_t kWindowRows = 50;

  // `database` must outlive the list. `table` and `keyColumn` are identifiers fixed by the caller's
  // code, never outside input. Throws StoreError when either is not a plain identifier.
  DataSet(Database& database, std::string table, std::string keyColumn);

  // Runs the SELECT; the current row is the first, or none when empty.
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
  const std::vector<std::string>& columns() const { return *columns_; }
  // Rows in the snapshot, counting a row being inserted; 0 when closed. Lists the rows not yet
  // listed first (a read of every key), so ask isEmpty() or listedCount() when they will do.
  std::size_t recordCount() const;
  // Whether the snapshot holds no row (nor a row being inserted); true when closed.
  bool isEmpty() const { return listedCount() == 0; }
  // Rows listed so far, counting a row being inserted: all of them once listedAll().
  std::size_t listedCount() const { return keys_.size() + (state_ == State::Insert ? 1 : 0); }
  bool listedAll() const { return listedAll_; }
  std::optional<std::size_t> currentRow() const { return current_; }
  // Rows held in memory (kept windows, posted rows, the row being edited or inserted): what a
  // long list costs, whatever its length.
  std::size_t heldRows() const;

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
  using Row = std::vector<Value>;
  // Fetched rows by key; one fetch's worth.
  using Window = RowWindow;
  // What open() and requery() read before they change anything.
  struct Snapshot {
    std::vector<std::string> columns;
    std::size_t keyIndex = 0;
    std::vector<std::int64_t> keys;  // those of the first window
    bool listedAll = false;
    Window firstWindow;
  };

  Snapshot load(const std::string& sql, const Params& params) const;
  // Makes `snapshot` the list, in Browse on its first row.
  void takeSnapshot(Snapshot snapshot);
  void listAll() const;
  void dropPending();
  // Clears what the pending edit or insert holds; the state and current row are the caller's.
  void forgetPending();
  void postInsert();
  void postEdit();
  // A value, or the whole, of a listed row, as the list shows it.
  Value valueAt(std::size_t row, std::size_t column) const;
  Row rowAt(std::size_t row) const;
  // Where the row of `row` lives: the row being edited or inserted or a posted row, else the
  // kept window that holds it, fetched first when none does.
  const Row* ownRow(std::size_t row) const;
  const Window& windowOf(std::size_t row) const;
  const Window* kept(std::int64_t key) const;
  bool isKept(std::int64_t key) const;
  void fetchWindowOf(std::size_t row) const;
  void keep(Window window) const;
  std::size_t columnIndex(std::string_view name) const;
  void throwUnlessRow(std::size_t row) const;
  void notify(Change::Kind kind) const;

  Database& database_;
  std::string table_;
  std::string keyColumn_;
  // The statement, and it selecting only the key column: copies shared by every list (the
  // statements are the code's own), as are the column names.
  const std::string* sql_;
  const std::string* keysSql_;
  Params params_;

  State state_ = State::Closed;
  const std::vector<std::string>* columns_;
  std::size_t keyIndex_ = 0;
  // In list order; reading the rest of them is a read, hence mutable.
  mutable std::vector<std::int64_t> keys_;
  mutable bool listedAll_ = true;
  std::optional<std::size_t> current_;

  // Rows this list posted; they win over the kept windows.
  std::unordered_map<std::int64_t, Row> posted_;
  // Fetched windows, the most recently read first; reading fetches and drops, hence mutable.
  mutable std::list<Window> windows_;

  // The pending edit or insert: the row as it is being changed, which fields were set, the row's
  // values before an edit, the row current before an insert.
  Row pending_;
  std::vector<bool> touched_;
  Row original_;
  std::optional<std::size_t> rowBeforeInsert_;
};

}  // namespace store
