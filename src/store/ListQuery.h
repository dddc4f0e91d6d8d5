// A list's query as the code states it: the table, the columns the list shows, the rows it lists
// and their order. It holds no SQL: each store writes the list's statements from it
// (store/ListStatements.h), its keyset conditions and counts too.
#pragma once

#include <string>
#include <vector>

#include "store/Value.h"

namespace store {

struct ListQuery {
  // The listed rows hold `value` in `column`. A text column with a folded key beside it
  // (store/KeyColumns.h) is compared by that key, so without regard to letter case.
  struct Match {
    std::string column;
    Value value;
  };
  // A column of the list and its direction.
  struct OrderTerm {
    std::string column;
    bool descending = false;
  };

  // Every name is a plain identifier (ASCII letters, digits and underscores, not led by a digit)
  // fixed by the caller's code, never outside input.
  std::string table;
  // The table's unique integer key, one of `columns`. It makes the order total: ties of the
  // terms are ordered by it in the direction of the last term (ascending when there is none),
  // unless the last term is the key itself.
  std::string keyColumn;
  std::vector<std::string> columns;
  // Every match holds; no match lists every row of the table.
  std::vector<Match> filter;
  // Columns of `columns`, the first deciding first.
  std::vector<OrderTerm> order;
};

}  // namespace store
