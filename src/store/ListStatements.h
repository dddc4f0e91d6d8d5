// The statements a list (store/DataSet.h) runs for its query, as one store writes them: texts
// with `?` placeholders, each given with the parameters it takes, the filter's values first.
//
// They are written from the shape of the query (the table, columns, the filter's columns and
// the order), never from its values, so every list of that shape in the process may share one
// copy: listStatements() keeps the few used last, and a copy goes with the last list that holds
// it. The same for every store but the keyset condition, which a store's ListSqlWriter writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Database.h"
#include "store/ListQuery.h"

namespace store {

// A column of the order and its direction, as a writer takes it.
struct SortColumn {
  std::string_view name;
  bool descending = false;
};

// What a store writes its own way in a list's statements.
class ListSqlWriter {
 public:
  virtual ~ListSqlWriter() = default;
  // The rows that come after a row whose sort values are `anchor` in the total order `order`
  // (`before`: those that come ahead of it), as a condition that may be joined to others by
  // AND; appends its parameters to `params`. No sort value is null.
  virtual std::string beyond(const std::vector<SortColumn>& order, const std::vector<Value>& anchor,
                             bool before, Params& params) const = 0;
};

// The keyset condition that every engine takes, whatever the terms' directions: for terms a, b
// and the key k, all descending, a <= ? AND (a < ? OR (a = ? AND (b < ? OR (b = ? AND (k <
// ?))))). Its leading bound lets the engine start its scan of the order's index at the anchor.
std::string expandedBeyond(const std::vector<SortColumn>& order, const std::vector<Value>& anchor,
                           bool before, Params& params);

class ListStatements {
 public:
  struct Statement {
    std::string sql;
    Params params;
  };
  // A term of the total order, by the place of its column among the list's columns.
  struct SortTerm {
    std::size_t column;
    bool descending;
  };

  // Writes the statements of `query`'s shape for the store of `writer`, which must outlive them.
  // Throws StoreError when a name is not a plain identifier, when the columns lack the key
  // column, or when an order term names no column of the list. A match may name any column of
  // the table.
  ListStatements(const ListQuery& query, const ListSqlWriter& writer);
  ~ListStatements();
  ListStatements(const ListStatements&) = delete;
  ListStatements& operator=(const ListStatements&) = delete;

  const std::vector<std::string>& columns() const { return columns_; }
  std::size_t keyIndex() const { return keyIndex_; }
  // The total order: the query's terms and the key.
  const std::vector<SortTerm>& order() const { return order_; }
  // Whether the statements are those of `query`'s shape for `writer`'s store.
  bool fits(const ListQuery& query, const ListSqlWriter& writer) const;

  // `filter` is always the values of the query's matches, in their order.
  //
  // The listed rows in order, at most `limit`, from `offset` on: counted after the row whose
  // sort values are `anchor` when given, and without the rows whose key is one of `without`.
  Statement window(const Params& filter, const std::vector<Value>* anchor,
                   const std::vector<std::int64_t>& without, std::size_t limit,
                   std::size_t offset) const;
  // One row, the number of listed rows.
  Statement count(const Params& filter) const;
  // A row when some listed row holds null in a sort column other than the key, none otherwise;
  // nothing when the key is the only sort column.
  std::optional<Statement> nullSortValue(const Params& filter) const;
  // The listed row with `key`, if any.
  Statement rowByKey(const Params& filter, const Value& key) const;
  // One row, the number of listed rows that come ahead of the row whose sort values are `anchor`.
  Statement countAhead(const Params& filter, const std::vector<Value>& anchor) const;

  // A row of the table with the values of the columns `set` marks (some may be left out; each
  // text with a folded key writes its key too), returning its key. `row` and `set` have one
  // place per column.
  Statement insert(const std::vector<Value>& row, const std::vector<bool>& set) const;
  // Sets the columns `set` marks to `row`'s values in the row with `key`; nothing to run when
  // none is marked.
  std::optional<Statement> update(const std::vector<Value>& row, const std::vector<bool>& set,
                                  const Value& key) const;
  Statement remove(const Value& key) const;

  // Statement sets alive in the process: those the lists hold and those kept for reuse.
  static std::size_t alive();

 private:
  std::string where(const std::string& more) const;

  const ListSqlWriter& writer_;
  std::string table_;
  std::string keyColumn_;
  std::vector<std::string> columns_;
  std::vector<ListQuery::OrderTerm> queryOrder_;  // as the query gives it
  std::size_t keyIndex_ = 0;
  std::vector<SortTerm> order_;
  std::vector<SortColumn> sortColumns_;     // order_ by name, into columns_
  std::vector<std::string> filterColumns_;  // as the query names them
  std::vector<ListQuery::Exclusion> exclude_;
  std::string select_;  // SELECT columns FROM table
  std::string filter_;  // the matches as a condition; empty when none
  std::string orderBy_;
};

// The statements of `query`'s shape for `writer`'s store: a copy kept from an earlier call when
// one fits, else written now. At most kKeptListStatements are kept for reuse, the most recently
// asked for; a copy a list still holds stays until it lets go. Throws StoreError as the
// constructor does.
std::shared_ptr<const ListStatements> listStatements(const ListQuery& query,
                                                     const ListSqlWriter& writer);
inline constexpr std::size_t kKeptListStatements = 16;

}  // namespace store
