/*
 * Turns a ListQuery into the SQL texts of a list and the parameters to run them with; it runs
 * nothing itself. The constructor checks the names, completes the order with the key and keeps the
 * parts that stay the same, and the methods join these with what varies per call. Places are
 * positional, so parameters are appended in the order in which their question marks stand in the
 * text. listStatements() shares finished objects between callers through a short list guarded by a
 * mutex.
 */
#include "store/ListStatements.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iterator>
#include <mutex>

#include "store/KeyColumns.h"

namespace store {
namespace {

std::atomic<std::size_t> aliveStatements{0};

bool isPlainIdentifier(std::string_view name) {
  auto isStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
  return !name.empty() && isStart(name.front()) && std::all_of(name.begin(), name.end(), isPart);
}

// Table and column names cannot be bound as parameters and go into the SQL as text, so a name that
// is not plain is refused with a StoreError before it gets there.
void requirePlain(std::string_view name, std::string_view what) {
  if (!isPlainIdentifier(name))
    throw StoreError("the list's " + std::string(what) +
                     " is not a plain name: " + std::string(name));
}

// Names compare in any letter case, as the engines compare unquoted names.
bool sameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char l, char r) { return lower(l) == lower(r); });
}

std::size_t placeOf(const std::vector<std::string>& columns, std::string_view name,
                    std::string_view what) {
  auto found = std::find_if(columns.begin(), columns.end(),
                            [&](const std::string& column) { return sameName(column, name); });
  if (found == columns.end())
    throw StoreError("the list's " + std::string(what) +
                     " is not one of its columns: " + std::string(name));
  return static_cast<std::size_t>(found - columns.begin());
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string result;
  for (const std::string& part : parts) {
    if (!result.empty()) result += between;
    result += part;
  }
  return result;
}

// A text an Exclusion writes as a literal: nothing that could end the quotes.
std::string literal(std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
  if (!plain) throw StoreError("the list's excluded text is not plain: " + std::string(text));
  // Appended rather than "'" + text + "'": GCC 12 warns of an overlap (-Wrestrict) that is not.
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The condition that leaves out what `exclusion` names.
std::string exclusionCondition(std::string_view table, const ListQuery::Exclusion& exclusion) {
  requirePlain(exclusion.column, "excluded column");
  const std::string_view key = keyColumnOf(table, exclusion.column);
  // coalesce keeps a null from making the whole condition null: NOT of null is null, and WHERE
  // would then drop the row instead of listing it.
  const std::string value =
      "coalesce(" + std::string(key.empty() ? exclusion.column : key) + ", '')";
  std::vector<std::string> terms;
  if (!exclusion.texts.empty()) {
    std::vector<std::string> texts;
    for (const std::string& text : exclusion.texts) texts.push_back(literal(text));
    terms.push_back(value + " IN (" + joined(texts, ", ") + ")");
  }
  for (const std::string& prefix : exclusion.prefixes) {
    // The prefix tmp_ on a column c without a key becomes substr(coalesce(c, ''), 1, 4) = 'tmp_'.
    // LIKE would take the underscore as a wildcard for one character.
    terms.push_back("substr(" + value + ", 1, " + std::to_string(prefix.size()) +
                    ") = " + literal(prefix));
  }
  if (terms.empty()) return {};
  return "NOT (" + joined(terms, " OR ") + ")";
}

}  // namespace

// Writes the condition for the rows after the anchor, or ahead of it when `before` is true,
// without the anchor row itself. The comparisons nest because a column decides only where the
// earlier ones are equal. For a, id ascending and the anchor (5, 9) it gives a >= ? AND (a > ? OR
// (a = ? AND (id > ?))) with 5, 5, 5, 9. `anchor` needs one value per order column.
std::string expandedBeyond(const std::vector<SortColumn>& order, const std::vector<Value>& anchor,
                           bool before, Params& params) {
  std::string condition, close;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string name(order[i].name);
    const std::string op = order[i].descending != before ? " <" : " >";
    // This first bound follows from the rest and changes no result; it gives the engine a plain
    // range on the leading column, which an index can serve. A single column needs none.
    if (i == 0 && order.size() > 1) {
      condition += name + op + "= ? AND ";
      params.push_back(anchor[i]);
    }
    condition.append("(").append(name).append(op).append(" ?");
    params.push_back(anchor[i]);
    if (i + 1 == order.size()) {
      close += ")";
      break;
    }
    condition += " OR (" + name + " = ? AND ";
    params.push_back(anchor[i]);
    close += "))";
  }
  return condition + close;
}

ListStatements::ListStatements(const ListQuery& query, const ListSqlWriter& writer)
    : writer_(writer),
      table_(query.table),
      keyColumn_(query.keyColumn),
      columns_(query.columns),
      queryOrder_(query.order) {
  requirePlain(table_, "table");
  requirePlain(keyColumn_, "key column");
  for (const std::string& column : columns_) requirePlain(column, "column");
  keyIndex_ = placeOf(columns_, keyColumn_, "key column");
  for (const ListQuery::OrderTerm& term : query.order)
    order_.push_back({placeOf(columns_, term.column, "order term"), term.descending});
  // The key ends the order so that no two rows tie, and takes the direction of the last term: b
  // DESC becomes b DESC, id DESC, and an empty order becomes id ascending.
  if (order_.empty() || order_.back().column != keyIndex_)
    order_.push_back({keyIndex_, !order_.empty() && order_.back().descending});
  for (const SortTerm& term : order_)
    sortColumns_.push_back({columns_[term.column], term.descending});

  std::vector<std::string> matches;
  // Each match adds one place, so the `filter` parameters given to the read methods need one value
  // per match in this same order. Exclusions add none, as their texts are literals.
  for (const ListQuery::Match& match : query.filter) {
    requirePlain(match.column, "filter column");
    filterColumns_.push_back(match.column);
    const std::string_view key = keyColumnOf(table_, match.column);
    matches.push_back(key.empty() ? match.column + " = ?" : std::string(key) + " = casefold(?)");
  }
  for (const ListQuery::Exclusion& exclusion : query.exclude) {
    if (std::string condition = exclusionCondition(table_, exclusion); !condition.empty()) {
      matches.push_back(std::move(condition));
    }
  }
  exclude_ = query.exclude;
  filter_ = joined(matches, " AND ");
  select_ = "SELECT " + joined(columns_, ", ") + " FROM " + table_;
  std::vector<std::string> terms;
  for (const SortColumn& term : sortColumns_)
    terms.push_back(std::string(term.name) + (term.descending ? " DESC" : ""));
  orderBy_ = joined(terms, ", ");
  // Counted last: when a check above throws, the destructor does not run, so the count must not
  // have been raised yet.
  ++aliveStatements;
}

ListStatements::~ListStatements() {
  --aliveStatements;
}

std::size_t ListStatements::alive() {
  return aliveStatements;
}

// Compares the filter's columns but not its values, which are bound per call, so lists that differ
// only in those share one object. The writer is compared by address. queryOrder_ holds the order
// as asked, since order_ may have the key appended.
bool ListStatements::fits(const ListQuery& query, const ListSqlWriter& writer) const {
  auto sameTerm = [](const ListQuery::OrderTerm& a, const ListQuery::OrderTerm& b) {
    return a.column == b.column && a.descending == b.descending;
  };
  auto sameMatch = [](const std::string& column, const ListQuery::Match& match) {
    return column == match.column;
  };
  return &writer == &writer_ && query.table == table_ && query.keyColumn == keyColumn_ &&
         query.columns == columns_ &&
         std::equal(filterColumns_.begin(), filterColumns_.end(), query.filter.begin(),
                    query.filter.end(), sameMatch) &&
         query.exclude == exclude_ &&
         std::equal(queryOrder_.begin(), queryOrder_.end(), query.order.begin(), query.order.end(),
                    sameTerm);
}

// The filter's condition and `more`, as the WHERE clause of a statement.
std::string ListStatements::where(const std::string& more) const {
  // `more` is joined with a bare AND, so a top-level OR in it must come in parentheses, as
  // nullSortValue() gives it.
  if (filter_.empty()) return more.empty() ? std::string() : " WHERE " + more;
  return " WHERE " + filter_ + (more.empty() ? "" : " AND " + more);
}

// Reads from the start of the list when `anchor` is null, else from beyond it. The parameters
// follow the text: filter, anchor, the keys in `without`, then the offset.
ListStatements::Statement ListStatements::window(const Params& filter,
                                                 const std::vector<Value>* anchor,
                                                 const std::vector<std::int64_t>& without,
                                                 std::size_t limit, std::size_t offset) const {
  Statement statement{{}, filter};
  std::string more;
  if (anchor) more = writer_.beyond(sortColumns_, *anchor, false, statement.params);
  if (!without.empty()) {
    std::string places;
    for (std::int64_t key : without) {
      places += places.empty() ? "?" : ", ?";
      statement.params.emplace_back(key);
    }
    more += (more.empty() ? "" : " AND ") + keyColumn_ + " NOT IN (" + places + ")";
  }
  // The limit is written in: it is a window or a window and one row, so the reads stay a few
  // statements that the connection prepares once, and an engine that keeps one plan for all
  // values of a statement sees how few rows it reads. A read that skips windows binds its offset.
  statement.sql =
      select_ + where(more) + " ORDER BY " + orderBy_ + " LIMIT " + std::to_string(limit);
  if (offset > 0) {
    statement.sql += " OFFSET ?";
    statement.params.emplace_back(offset);
  }
  return statement;
}

ListStatements::Statement ListStatements::count(const Params& filter) const {
  return {"SELECT count(*) FROM " + table_ + where({}), filter};
}

// Asks whether a listed row has a null in an order column other than the key. A comparison with
// null is not true, so a condition such as expandedBeyond() writes would pass over such rows. An
// order of the key alone needs no statement.
std::optional<ListStatements::Statement> ListStatements::nullSortValue(const Params& filter) const {
  std::vector<std::string> nulls;
  for (const SortTerm& term : order_) {
    if (term.column != keyIndex_) nulls.push_back(columns_[term.column] + " IS NULL");
  }
  if (nulls.empty()) return std::nullopt;
  std::string any = "(";  // appended, clear of GCC 12's false -Wrestrict on "(" + text
  any.append(joined(nulls, " OR ")).append(")");
  return Statement{"SELECT 1 FROM " + table_ + where(any) + " LIMIT 1", filter};
}

ListStatements::Statement ListStatements::rowByKey(const Params& filter, const Value& key) const {
  Statement statement{select_ + where(keyColumn_ + " = ?"), filter};
  statement.params.push_back(key);
  return statement;
}

ListStatements::Statement ListStatements::countAhead(const Params& filter,
                                                     const std::vector<Value>& anchor) const {
  Statement statement{{}, filter};
  // `true` asks for the side of the anchor opposite to window()'s, so the result is the number of
  // rows listed ahead of it: 0 for the first row.
  const std::string ahead = writer_.beyond(sortColumns_, anchor, true, statement.params);
  statement.sql = "SELECT count(*) FROM " + table_ + where(ahead);
  return statement;
}

ListStatements::Statement ListStatements::insert(const std::vector<Value>& row,
                                                 const std::vector<bool>& set) const {
  std::vector<std::string> names, places;
  Statement statement;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!set[i]) continue;
    names.push_back(columns_[i]);
    places.emplace_back("?");
    statement.params.push_back(row[i]);
    if (std::string_view key = keyColumnOf(table_, columns_[i]); !key.empty()) {
      names.emplace_back(key);
      places.emplace_back("casefold(?)");
      // The same value is bound twice, once for the text column and once for its folded key, so
      // that the two stay in step.
      statement.params.push_back(row[i]);
    }
  }
  statement.sql =
      "INSERT INTO " + table_ +
      (names.empty() ? " DEFAULT VALUES"
                     : " (" + joined(names, ", ") + ") VALUES (" + joined(places, ", ") + ")") +
      " RETURNING " + keyColumn_;
  return statement;
}

std::optional<ListStatements::Statement> ListStatements::update(const std::vector<Value>& row,
                                                                const std::vector<bool>& set,
                                                                const Value& key) const {
  std::vector<std::string> assignments;
  Statement statement;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!set[i]) continue;
    assignments.push_back(columns_[i] + " = ?");
    statement.params.push_back(row[i]);
    if (std::string_view folded = keyColumnOf(table_, columns_[i]); !folded.empty()) {
      assignments.push_back(std::string(folded) + " = casefold(?)");
      statement.params.push_back(row[i]);
    }
  }
  if (assignments.empty()) return std::nullopt;
  statement.sql =
      "UPDATE " + table_ + " SET " + joined(assignments, ", ") + " WHERE " + keyColumn_ + " = ?";
  // Bound last because WHERE stands after SET. The list's filter plays no part here: the key alone
  // picks the row.
  statement.params.push_back(key);
  return statement;
}

ListStatements::Statement ListStatements::remove(const Value& key) const {
  return {"DELETE FROM " + table_ + " WHERE " + keyColumn_ + " = ?", {key}};
}

std::shared_ptr<const ListStatements> listStatements(const ListQuery& query,
                                                     const ListSqlWriter& writer) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const ListStatements>> kept;  // the last asked for first
  {
    std::lock_guard lock(mutex);
    auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& statements) {
      return statements->fits(query, writer);
    });
    if (found != kept.end()) {
      // Moves the found entry to the front and shifts those before it back: [A, B, C] with C found
      // becomes [C, A, B]. The last entry is thus the one unused longest.
      std::rotate(kept.begin(), found, std::next(found));
      return kept.front();
    }
  }
  // Built without the lock, so other threads can go on looking up meanwhile. Two threads that miss
  // together may each add an equal entry; later lookups take the one nearer the front.
  auto written = std::make_shared<const ListStatements>(query, writer);
  std::lock_guard lock(mutex);
  kept.insert(kept.begin(), written);
  // Dropping an entry only releases this list's share; callers that hold the pointer keep the
  // object alive.
  if (kept.size() > kKeptListStatements) kept.pop_back();
  return written;
}

}  // namespace store
