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
  // The listed rows hold in `column` none of `texts`, and no text that begins with one of
  // `prefixes`; a column with a folded key beside it is compared by that key. The texts are
  // fixed by the caller's code, never outside input, and hold only ASCII letters, digits, '.',
  // '_' and '-', lowered where the column is folded: they stand in the statements as literals,
  // so the keyset statements and the counts of a list all leave the same rows out. A row whose
  // column is null is listed.
  struct Exclusion {
    std::string column;
    std::vector<std::string> texts;
    std::vector<std::string> prefixes;
    bool operator==(const Exclusion&) const = default;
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
  std::vector<Exclusion> exclude = {};
};

}  // namespace store
