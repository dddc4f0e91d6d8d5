#include "store/postgres/PostgresDatabase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/CaseFold.h"
#include "store/DatabaseLocation.h"
#include "store/ListStatements.h"
#include "store/Statements.h"
#include "store/postgres/PostgresConnection.h"
#include "store/postgres/PostgresSchema.h"
#include "store/postgres/PostgresStatement.h"

namespace store {
namespace {

// Type identifiers of PostgreSQL's built-in types (catalog pg_type), fixed across versions.
enum TypeOid : Oid {
  kBool = 16,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kNumeric = 1700,
};

constexpr std::size_t kStatementCacheSize = 64;

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name PostgreSQL takes unquoted: ASCII letters, digits and underscores, not led by a digit.
bool isPlainName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  return !name.empty() && letter(name[0]) && std::all_of(name.begin(), name.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9');
  });
}

Value columnValue(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return Value();
  const char* text = PQgetvalue(result, row, column);
  switch (PQftype(result, column)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return Value(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
    case kNumeric:
      // A sum of integers is numeric; it reads as the integer it is.
      if (std::string_view(text).find_first_of(".eEN") == std::string_view::npos)
        return Value(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
      return Value(std::strtod(text, nullptr));
    case kFloat4:
    case kFloat8:
      return Value(std::strtod(text, nullptr));
    case kBool:
      return Value(text[0] == 't');
    default:
      return Value(
          std::string_view(text, static_cast<std::size_t>(PQgetlength(result, row, column))));
  }
}

// PostgreSQL takes a comparison of rows, (a, k) < (?, ?), as one bound of an index whose columns
// follow in that order (ixFileShared and ixFileOwned end in FDate, FID), so a window read past
// another starts its scan at the anchor and reads no tie of it to throw away. An order whose
// terms go different ways is no such range, and takes the expanded condition.
class PostgresListSql final : public ListSqlWriter {
 public:
  std::string beyond(const std::vector<SortColumn>& order, const std::vector<Value>& anchor,
                     bool before, Params& params) const override {
    const bool oneWay = std::all_of(order.begin(), order.end(), [&](const SortColumn& term) {
      return term.descending == order.front().descending;
    });
    if (!oneWay || order.size() < 2) return expandedBeyond(order, anchor, before, params);
    std::string names, places;
    for (std::size_t i = 0; i < order.size(); ++i) {
      names.append(i == 0 ? "(" : ", ").append(order[i].name);
      places += i == 0 ? "(?" : ", ?";
      params.push_back(anchor[i]);
    }
    return names + (order.front().descending != before ? ") < " : ") > ") + places + ")";
  }
};

// Lookups by the caller's text, without copying it into a key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};

// A statement as this connection sends it. One whose outermost query has a LIMIT is prepared
// (named): the server parses it once and, once its first runs show that one plan serves every
// value, plans it once too. Any other is sent unnamed and planned for its values each time: a
// count over a category of ten entries and over one of a million want different plans, and the
// one kept for the million would start parallel workers for the ten.
struct CachedStatement {
  PostgresStatement translated;
  std::string name;  // empty when sent unnamed
  // The result's column names as the caller's statement spells them, known from its first result.
  std::optional<std::vector<std::string>> columns;
};

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string uri) : uri_(std::move(uri)) {}

  void open() override {
    if (connection_) return;
    connection_ = postgres::connect(uri_);
    madeAt_ = postgres::reachedCount();
  }
  bool isOpen() const override { return connection_ != nullptr; }
  bool inTransaction() const override {
    if (!connection_) return false;
    const PGTransactionStatusType status = PQtransactionStatus(connection_.get());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  }
  void verifyWritable() override;
  Rows query(std::string_view sql, const Params& params) override;
  std::vector<std::int64_t> queryIntegers(std::string_view sql, const Params& params) override;
  std::int64_t execute(std::string_view sql, const Params& params) override;
  std::int64_t insertReturningKey(std::string_view sql, const Params& params) override;
  void followExplicitKeys(std::string_view table, std::string_view column) override;
  const ListSqlWriter& listWriter() const override {
    static const PostgresListSql writer;
    return writer;
  }

 private:
  CachedStatement& cached(std::string_view sql);
  void prepare(CachedStatement& statement);
  postgres::Result run(CachedStatement& statement, std::string_view sql, const Params& params);
  postgres::Result run(std::string_view sql, const Params& params) {
    return run(cached(sql), sql, params);
  }
  void throwUnlessOk(const PGresult* result);

  std::string uri_;
  postgres::Connection connection_;
  std::uint64_t madeAt_ = 0;  // postgres::reachedCount() when connection_ was made
  // Those named are prepared on connection_ only: the server forgets them with it.
  std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>> statements_;
  std::uint64_t statementsNamed_ = 0;
};

// A lost connection is closed, so the next statement connects again and prepares anew.
void PostgresDatabase::throwUnlessOk(const PGresult* result) {
  try {
    postgres::throwUnlessOk(connection_.get(), result);
  } catch (const StoreError& error) {
    if (PQstatus(connection_.get()) == CONNECTION_BAD) {
      postgres::connectionLost(madeAt_, std::string(error.what()) + ": " + maskedLocation(uri_));
      connection_.reset();
      statements_.clear();
    }
    throw;
  }
}

CachedStatement& PostgresDatabase::cached(std::string_view sql) {
  open();
  if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
  if (statements_.size() >= kStatementCacheSize) {
    postgres::Result result(PQexec(connection_.get(), "DEALLOCATE ALL"));
    throwUnlessOk(result.get());
    statements_.clear();
  }
  CachedStatement statement{translateForPostgres(sql), {}, std::nullopt};
  if (statement.translated.limited) prepare(statement);
  return statements_.emplace(std::string(sql), std::move(statement)).first->second;
}

void PostgresDatabase::prepare(CachedStatement& statement) {
  std::string name = "s";  // appended, clear of GCC 12's false -Wrestrict on "s" + text
  name += std::to_string(++statementsNamed_);
  postgres::Result result(
      PQprepare(connection_.get(), name.c_str(), statement.translated.sql.c_str(),
                static_cast<int>(statement.translated.parameters.size()), nullptr));
  throwUnlessOk(result.get());
  statement.name = std::move(name);
}

postgres::Result PostgresDatabase::run(CachedStatement& cached, std::string_view sql,
                                       const Params& params) {
  const PostgresStatement& statement = cached.translated;
  if (statement.sourceCount != params.size()) {
    throw StoreError("the statement takes " + std::to_string(statement.sourceCount) +
                     " parameters, not " + std::to_string(params.size()) + ": " + std::string(sql));
  }
  std::vector<std::optional<std::string>> texts;
  texts.reserve(statement.parameters.size());
  for (const PostgresStatement::Parameter& parameter : statement.parameters) {
    const Value& value = params[parameter.source];
    if (value.isNull()) {
      texts.emplace_back();
    } else {
      texts.emplace_back(parameter.folded ? caseFoldedKey(value.asText()) : value.asText());
    }
  }
  std::vector<const char*> values;
  values.reserve(texts.size());
  for (const auto& text : texts) values.push_back(text ? text->c_str() : nullptr);
  const int count = static_cast<int>(values.size());
  postgres::Result result(cached.name.empty()
                              ? PQexecParams(connection_.get(), statement.sql.c_str(), count,
                                             nullptr, values.data(), nullptr, nullptr, 0)
                              : PQexecPrepared(connection_.get(), cached.name.c_str(), count,
                                               values.data(), nullptr, nullptr, 0));
  throwUnlessOk(result.get());
  return result;
}

void PostgresDatabase::verifyWritable() {
  const Rows state = query(sql::kWriteState, {});
  if (state.rows.at(0).at(1) == Value(true)) {
    throw StoreError("the database server is a standby in recovery, which takes no writes: " +
                     maskedLocation(uri_));
  }
  if (state.rows.at(0).at(0) == Value(true)) {
    throw StoreError(
        "the database session is read-only (transaction_read_only is on, as "
        "default_transaction_read_only sets it): " +
        maskedLocation(uri_));
  }
}

Rows PostgresDatabase::query(std::string_view sql, const Params& params) {
  CachedStatement& statement = cached(sql);
  postgres::Result result = run(statement, sql, params);
  const int columns = PQnfields(result.get());
  if (!statement.columns) {
    std::vector<std::string>& names = statement.columns.emplace();
    for (int column = 0; column < columns; ++column)
      names.push_back(spelledAsWritten(PQfname(result.get(), column), sql, postgresSchemaSql()));
  }
  Rows rows;
  rows.columns = *statement.columns;
  const int count = PQntuples(result.get());
  rows.rows.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) {
    std::vector<Value>& values = rows.rows.emplace_back();
    values.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column)
      values.push_back(columnValue(result.get(), row, column));
  }
  return rows;
}

std::vector<std::int64_t> PostgresDatabase::queryIntegers(std::string_view sql,
                                                          const Params& params) {
  postgres::Result result = run(sql, params);
  std::vector<std::int64_t> integers;
  const int count = PQntuples(result.get());
  integers.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row)
    integers.push_back(std::strtoll(PQgetvalue(result.get(), row, 0), nullptr, 10));
  return integers;
}

std::int64_t PostgresDatabase::execute(std::string_view sql, const Params& params) {
  postgres::Result result = run(sql, params);
  const std::string_view command = PQcmdStatus(result.get());
  const bool writes = command.starts_with("INSERT") || command.starts_with("UPDATE") ||
                      command.starts_with("DELETE");
  return writes ? std::strtoll(PQcmdTuples(result.get()), nullptr, 10) : 0;
}

std::int64_t PostgresDatabase::insertReturningKey(std::string_view sql, const Params& params) {
  postgres::Result result = run(sql, params);
  if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0)
    throw StoreError("the statement returned no key: " + std::string(sql));
  return std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
}

// An identity column's sequence knows nothing of the values that inserts gave it, so it is moved
// past the highest key; never back, so that the keys of deleted rows are not given again.
void PostgresDatabase::followExplicitKeys(std::string_view table, std::string_view column) {
  if (!isPlainName(table) || !isPlainName(column))
    throw StoreError("not a plain table and column name: " + std::string(table) + "." +
                     std::string(column));
  std::string sql = "SELECT setval(pg_get_serial_sequence(?1, ?2), GREATEST(max(";
  sql.append(column).append(
      "), pg_sequence_last_value(pg_get_serial_sequence(?1, ?2)::regclass)))");
  sql.append(" FROM ").append(table);
  // The column's name as PostgreSQL keeps an unquoted one; the table's name it folds itself.
  std::string storedColumn(column);
  for (char& c : storedColumn) c = asciiLower(c);
  run(sql, {std::string(table), storedColumn});
}

}  // namespace

std::unique_ptr<Database> openPostgres(std::string uri) {
  return std::make_unique<PostgresDatabase>(std::move(uri));
}

}  // namespace store
