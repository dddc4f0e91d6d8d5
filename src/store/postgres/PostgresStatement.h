// The store's statements (store/Statements.h) as PostgreSQL takes them: `?` and `?N` placeholders
// become `$N`, and `casefold(?)` becomes a parameter of its own that the connection fills with the
// folded key (store/CaseFold.h), so both engines compare the same keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct PostgresStatement {
  // One `$N` of `sql`: which of the caller's parameters it takes (from 0), and whether folded.
  struct Parameter {
    std::size_t source = 0;
    bool folded = false;
    friend bool operator==(const Parameter&, const Parameter&) = default;
  };

  std::string sql;
  // In `$N` order.
  std::vector<Parameter> parameters;
  // How many parameters the caller must bind: the highest placeholder number, as SQLite counts.
  std::size_t sourceCount = 0;
  // Whether the outermost query has a LIMIT (not one in parentheses): it reads a few rows,
  // whatever its parameters' values.
  bool limited = false;
};

// Translates `sql`. Quoted texts, quoted names and comments are copied as they are, a `?` in
// them being no placeholder. SQLite's BEGIN IMMEDIATE, which takes the write lock at once,
// becomes a plain BEGIN: PostgreSQL locks the rows a statement writes, and its unique indexes
// decide between concurrent writers. Throws StoreError when casefold() is given anything but one
// placeholder, since only the program can fold.
PostgresStatement translateForPostgres(std::string_view sql);

// PostgreSQL folds unquoted names to lower case, so a result's column names are lower case. Gives
// `name` as `sql` spells it (the first unquoted name equal to it in any letter case), else as
// `schema` spells it, else unchanged.
std::string spelledAsWritten(std::string_view name, std::string_view sql, std::string_view schema);

}  // namespace store
