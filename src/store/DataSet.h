// A list: the rows of one table that a query (store/ListQuery.h) lists, read a window of rows at
// a time, with a current row, whose changes are written through to the table at once.
//
// The store the list reads writes its statements from the query (store/ListStatements.h). The
// query's order is made total by ordering ties by the key column, in the direction of the last
// term (ascending when there is none). Each post or delete is one statement, committed by
// itself. Listeners hear of changes through onChange, which is never called while the list is
// closed.
//
// A long list opens as quickly as a short one and stays small whatever its length: it holds no
// key per row. open() reads only the first window of rows. The number of rows is counted when
// first needed (a row beyond the first window, the exact count, an append or a delete) and
// stays as counted, less the rows this list deletes. Each later window is read from the table
// as it stands then, by its place in the order: when no sort column holds null, by seeking past
// the last row of the nearest window read before it and skipping the rows between; otherwise by
// skipping rows from the start. A few windows are kept, with the values they were read with.
//
// Rows this list changes read as it left them. Rows changed elsewhere are seen as each window is
// read: a row added or removed after open (or moved in or out of the list by an edit, this
// list's too) shifts the rows after it, so a window may repeat a row of the one before it or miss
// one at its edge, the count may differ from the rows there are, and places past the table's
// last row read as null in every field, the key too; requery() lists the table anew. The current
// row is the row as it was read when it became current: field(), edit(), post() and
// deleteCurrent() act on that entry, by its key, whatever has moved around it. A row this list
// inserted is listed after the counted rows, and not again where the order puts it, until
// requery().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/Database.h"
#include "store/ListQuery.h"
#include "store/ListStatements.h"
#include "store/PackedRows.h"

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

  // `database` must outlive the list.
  explicit DataSet(Database& database) : database_(database) {}

  // Lists the rows of `query`; the current row is the first, or none when empty. Drops a pending
  // edit or insert. Raises Opened. Throws StoreError on an error, and when the query names
  // anything but plain identifiers, lacks the key column among its columns or orders by a column
  // it does not list; the list is then left as it was.
  void open(const ListQuery& query);
  // Lists the rows of the same query again, dropping a pending edit or insert.
  // The current row stays on the row with the same key when the query still lists it, else
  // (or when, beyond the first window, a sort column holds null) it is the first.
  // Raises Opened. Does nothing when closed. Throws StoreError as open() does.
  void requery();
  // Drops the rows and any pending edit or insert. Raises nothing.
  void close();

  bool isOpen() const { return state_ != State::Closed; }
  State state() const { return state_; }
  // The query's columns; empty when closed.
  const std::vector<std::string>& columns() const;
  // Rows in the list, counting a row being inserted; 0 when closed. Counts the rows first when
  // they are not counted yet (a read of the index), so ask isEmpty() or listedCount() when they
  // will do.
  std::size_t recordCount();
  // Whether the list holds no row (nor a row being inserted); true when closed.
  bool isEmpty() const { return listedCount() == 0; }
  // Rows listed so far, counting a row being inserted: all of them once listedAll().
  std::size_t listedCount() const;
  bool listedAll() const { return counted_; }
  std::optional<std::size_t> currentRow() const { return current_; }
  // Rows held in memory (kept windows, posted rows, the current row, the row being edited or
  // inserted): what a long list costs, whatever its length.
  std::size_t heldRows() const;
  // Drops the kept windows beyond the most recently read that take a quarter of a megabyte
  // together, the one read last too when it alone takes more: a list of long texts holds none of
  // them while it idles. Its rows read as before, fetched again when asked for.
  void releaseWindows();

  // Makes `row` current and raises Moved; does nothing when it already is. A pending edit or
  // insert is posted first (when that throws, nothing moves). Throws std::out_of_range when there
  // is no such row.
  void moveTo(std::size_t row);

  // The named field of the current row, as held (it runs no statement); null when the list is
  // closed or has no current row. Throws StoreError naming the field when an open list has no
  // such column.
  Value field(std::string_view name) const;
  // The named field of `row`, read from the table when its window is not kept. Throws
  // std::out_of_range when there is no such row, StoreError as field() does.
  Value fieldAt(std::size_t row, std::string_view name);

  // Adds an empty row at the end, makes it current and enters Insert; raises Appended. A pending
  // edit or insert is posted first. Throws StoreError when closed.
  void append();
  // Enters Edit on the current row; raises nothing; does nothing during an edit or insert. Throws
  // StoreError when closed or when there is no current row.
  void edit();
  // Sets a field of the row being edited or inserted, visible in the list at once; raises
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
  // Deletes the current row from the table by key and from the list; the row taking its place
  // (same index, else the new last row, else none) becomes current and Moved is raised.
  // During an insert, cancels it instead; during an edit, drops the changes first. Throws
  // StoreError when there is no current row, on an error, and "the entry no longer exists" when
  // the row was deleted meanwhile (the list then keeps it).
  void deleteCurrent();

  std::function<void(const Change&)> onChange;

 private:
  using Row = std::vector<Value>;
  // Rows of one window, in list order: rows [index * kWindowRows, ...) of the table's part.
  struct Window {
    std::size_t index;
    PackedRows rows;
  };
  // Where a listed row lives: whole among this list's own rows, or at a place of a kept window;
  // neither past the table's last row.
  struct Located {
    const Row* whole = nullptr;
    const PackedRows* packed = nullptr;
    std::size_t at = 0;
  };
  // What this list posted since open: the keys it inserted, in order, listed after the counted
  // rows; and the rows it posted, which win over the kept windows. Made by the first post,
  // dropped by open(), requery() and close().
  struct Posted {
    std::vector<std::int64_t> inserted;
    std::unordered_map<std::int64_t, Row> rows;
  };
  // The pending edit or insert: the row as it is being changed, which fields were set, the row's
  // values before an edit, the row current before an insert. Held exactly while in Edit or
  // Insert: made by edit() and append(), dropped when the edit or insert ends.
  struct Pending {
    Row row;
    std::vector<bool> touched;
    Row original;
    std::optional<std::size_t> rowBeforeInsert;
  };

  // What open() and requery() read before they change anything: the first window and one row
  // more, which tells that others follow.
  std::vector<Row> load();
  // Makes `firstRows` the list, in Browse on its first row.
  void takeFirstRows(std::vector<Row> firstRows);
  void count();
  // The list's rows from `offset` on, after `anchor` (the sort values of a row) when given, and
  // without the rows this list inserted unless they are to be read anew.
  Rows read(const Row* anchor, std::size_t offset, std::size_t limit, bool withoutInserted = true);
  Rows run(const ListStatements::Statement& statement);
  Row sortValues(const Row& row) const;
  bool hasNullSortValue(const Row& row) const;
  std::optional<std::size_t> placeOf(const Value& key);
  void dropPending();
  // Starts an edit or insert of `row`; the state and current row are the caller's.
  void startPending(Row row);
  // What this list posted, empty before its first post.
  const Posted& posted() const;
  Posted& postedForWriting();
  void postInsert();
  void postEdit();
  Located locate(std::size_t row);
  // One value of a listed row, or the whole row, as the list shows it.
  Value valueAt(std::size_t row, std::size_t column);
  Row rowAt(std::size_t row);
  // The kept window that holds `row` of the table's part (which becomes the most recently read),
  // read now when none does.
  const PackedRows& tableWindowOf(std::size_t row);
  const Window& fetchWindow(std::size_t index);
  void keepAnchor(std::size_t window, const Row& lastRowBefore);
  // Keeps the most recently read windows that take kKeptBytes together, at least `least` of
  // them, at most kKeptWindows.
  void keepWindows(std::size_t least);
  // Forgets the kept windows from `window` on and the anchors after it: their rows moved up.
  void forgetFrom(std::size_t window);
  void makeCurrent(std::optional<std::size_t> row);
  std::size_t columnIndex(std::string_view name) const;
  // Counts the rows first when `row` is past those listed so far.
  void throwUnlessRow(std::size_t row);
  void notify(Change::Kind kind) const;

  // Every session's main form holds a list, so an idle list holds little of its own: the
  // statements, shared with the lists of the same query's shape, the filter's values, and blocks
  // for what only a long list, a post or an edit needs.
  Database& database_;
  std::shared_ptr<const ListStatements> statements_;  // none when closed
  Params filter_;
  // The table's rows counted, less those this list deleted; the first window's before the count.
  std::size_t tableRows_ = 0;
  // Kept windows (none for a list that was empty when read), the most recently read first, and
  // for some windows the sort values of the row before them (made when the first is kept).
  std::vector<Window> windows_;
  std::unique_ptr<std::map<std::size_t, Row>> anchors_;
  std::unique_ptr<Posted> posted_;
  std::optional<std::size_t> current_;
  Row currentRow_;
  std::unique_ptr<Pending> pending_;
  State state_ = State::Closed;
  // Whether a window may be read by seeking: no sort column held null when counted.
  bool seekable_ = false;
  // Whether tableRows_ is the count: once the count is read, or when the first window is all.
  bool counted_ = false;
};

}  // namespace store
