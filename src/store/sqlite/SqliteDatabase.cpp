#include "store/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "store/CaseFold.h"
#include "store/ListStatements.h"

namespace store {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// Pages are cached on demand only (no up-front bulk of 20 pages per connection) and at most this
// many KiB of them per connection; the operating system's page cache keeps the file warm anyway.
constexpr int kPageCacheKib = 256;
constexpr std::size_t kStatementCacheSize = 64;

// SQLite plans the expanded keyset condition as a range of the list's index (whose entries end in
// the rowid, the key) from its leading bound.
class SqliteListSql final : public ListSqlWriter {
 public:
  std::string beyond(const std::vector<SortColumn>& order, const std::vector<Value>& anchor,
                     bool before, Params& params) const override {
    return expandedBeyond(order, anchor, before, params);
  }
};

// A prepared statement that stays in the cache between uses.
struct CachedStatement {
  sqlite3_stmt* statement = nullptr;
  std::uint64_t lastUse = 0;
};

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(std::filesystem::path file, bool readOnly)
      : file_(std::move(file)), readOnly_(readOnly) {}
  ~SqliteDatabase() override { closeConnection(); }

  void open() override;
  bool isOpen() const override { return connection_ != nullptr; }
  bool inTransaction() const override {
    return connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0;
  }
  void verifyWritable() override;
  Rows query(std::string_view sql, const Params& params) override;
  std::vector<std::int64_t> queryIntegers(std::string_view sql, const Params& params) override;
  std::int64_t execute(std::string_view sql, const Params& params) override;
  std::int64_t insertReturningKey(std::string_view sql, const Params& params) override;
  // SQLite's generated keys follow the highest one by themselves.
  void followExplicitKeys(std::string_view, std::string_view) override {}
  const ListSqlWriter& listWriter() const override {
    static const SqliteListSql writer;
    return writer;
  }

 private:
  // A statement bound to its parameters; resets and unbinds it when it goes, so that the cached
  // statement holds no lock and no pointer into the caller's parameters.
  class Run {
   public:
    Run(SqliteDatabase& owner, sqlite3_stmt* statement) : owner_(owner), statement_(statement) {}
    ~Run() {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Steps once; true when a row is ready. Throws StoreError on an error.
    bool step();
    Value column(int index) const;
    sqlite3_stmt* statement() const { return statement_; }

   private:
    SqliteDatabase& owner_;
    sqlite3_stmt* statement_;
  };

  Run start(std::string_view sql, const Params& params);
  sqlite3_stmt* prepared(std::string_view sql);
  void bind(sqlite3_stmt* statement, const Params& params);
  void configure();
  // Throws the connection's last error.
  [[noreturn]] void fail() const;
  void closeConnection();

  std::filesystem::path file_;
  bool readOnly_;
  sqlite3* connection_ = nullptr;
  std::unordered_map<std::string, CachedStatement> statements_;
  std::uint64_t uses_ = 0;
};

void SqliteDatabase::open() {
  if (connection_) return;
  configureSqliteOnce();
  const int mode = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = sqlite3_open_v2(file_.c_str(), &connection_, mode | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = connection_ ? sqlite3_errmsg(connection_) : sqlite3_errstr(rc);
    closeConnection();
    throw StoreError(message + ": " + file_.string());
  }
  try {
    configure();
  } catch (const StoreError& error) {
    closeConnection();
    throw StoreError(std::string(error.what()) + ": " + file_.string());
  }
}

void SqliteDatabase::configure() {
  sqlite3_extended_result_codes(connection_, 1);
  if (sqlite3_busy_timeout(connection_, kBusyTimeoutMs) != SQLITE_OK) fail();
  registerCaseFoldFunction(connection_);
  // Reading the journal mode also reads the file's header, so a file that is not a database is
  // refused here rather than by the first statement. A reader leaves the mode as it is.
  const char* journalMode = readOnly_ ? "PRAGMA journal_mode" : "PRAGMA journal_mode=WAL";
  if (sqlite3_exec(connection_, journalMode, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  // Each commit syncs the write-ahead log, so a committed entry outlives a power cut; builds of
  // SQLite differ in their default (some sync the log only at checkpoints).
  if (!readOnly_ &&
      sqlite3_exec(connection_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
    fail();
  const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(kPageCacheKib);
  if (sqlite3_exec(connection_, cacheSize.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  // Opening read the schema's pages; an idle connection need not keep them.
  sqlite3_db_release_memory(connection_);
}

// SQLite opens a file that this process may not write for reading only, without an error; and
// a connection keeps the file it opened, so after a restore done by replacing the file (or its
// removal) its writes go to a file that no path names any more.
void SqliteDatabase::verifyWritable() {
  open();
  if (sqlite3_db_readonly(connection_, "main") == 1) {
    throw StoreError(readOnly_ ? "the database is opened for reading only: " + file_.string()
                               : "the database file cannot be written by this process (its "
                                 "owner or mode refuse it): " +
                                     file_.string());
  }
  int moved = 0;
  if (sqlite3_file_control(connection_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
    fail();
  if (moved != 0) {
    throw StoreError(
        "the database file has been removed or replaced since the server opened it; its writes "
        "go to a file that is gone, so restart the server: " +
        file_.string());
  }
}

void SqliteDatabase::fail() const {
  int code = sqlite3_extended_errcode(connection_);
  std::string message = sqlite3_errmsg(connection_);
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    throw StoreError(message, StoreError::Kind::Duplicate);
  }
  // SQLite names the constraint only in its message: "CHECK constraint failed: NAME".
  constexpr std::string_view kCheckFailed = "CHECK constraint failed: ";
  if (code == SQLITE_CONSTRAINT_CHECK && message.starts_with(kCheckFailed)) {
    throw StoreError(message, StoreError::Kind::Check, message.substr(kCheckFailed.size()));
  }
  throw StoreError(message);
}

void SqliteDatabase::closeConnection() {
  for (auto& [sql, cached] : statements_) sqlite3_finalize(cached.statement);
  statements_.clear();
  sqlite3_close_v2(connection_);
  connection_ = nullptr;
}

sqlite3_stmt* SqliteDatabase::prepared(std::string_view sql) {
  std::string key(sql);
  if (auto found = statements_.find(key); found != statements_.end()) {
    found->second.lastUse = ++uses_;
    return found->second.statement;
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(connection_, key.c_str(), static_cast<int>(key.size()), &statement,
                         &tail) != SQLITE_OK)
    fail();
  if (!statement) throw StoreError("the statement is empty");
  if (*tail != '\0' && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string::npos) {
    sqlite3_finalize(statement);
    throw StoreError("only one statement at a time: " + key);
  }
  if (statements_.size() >= kStatementCacheSize) {
    auto oldest = statements_.begin();
    for (auto it = statements_.begin(); it != statements_.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    sqlite3_finalize(oldest->second.statement);
    statements_.erase(oldest);
  }
  statements_.emplace(std::move(key), CachedStatement{statement, ++uses_});
  return statement;
}

void SqliteDatabase::bind(sqlite3_stmt* statement, const Params& params) {
  int expected = sqlite3_bind_parameter_count(statement);
  if (static_cast<std::size_t>(expected) != params.size()) {
    throw StoreError("the statement takes " + std::to_string(expected) + " parameters, not " +
                     std::to_string(params.size()) + ": " + sqlite3_sql(statement));
  }
  for (int i = 0; i < expected; ++i) {
    const Value& value = params[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    switch (value.kind()) {
      case Value::Kind::Null:
        rc = sqlite3_bind_null(statement, i + 1);
        break;
      case Value::Kind::Integer:
      case Value::Kind::Boolean:
        rc = sqlite3_bind_int64(statement, i + 1, value.asInt());
        break;
      case Value::Kind::Real:
        rc = sqlite3_bind_double(statement, i + 1, value.asDouble());
        break;
      case Value::Kind::Text: {
        std::string text = value.asText();
        rc = sqlite3_bind_text64(statement, i + 1, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      }
    }
    if (rc != SQLITE_OK) fail();
  }
}

SqliteDatabase::Run SqliteDatabase::start(std::string_view sql, const Params& params) {
  open();
  sqlite3_stmt* statement = prepared(sql);
  bind(statement, params);
  return Run(*this, statement);
}

bool SqliteDatabase::Run::step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  owner_.fail();
}

Value SqliteDatabase::Run::column(int index) const {
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      return Value(static_cast<std::int64_t>(sqlite3_column_int64(statement_, index)));
    case SQLITE_FLOAT:
      return Value(sqlite3_column_double(statement_, index));
    case SQLITE_NULL:
      return Value();
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
      return Value(std::string_view(
          text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, index))));
    }
  }
}

Rows SqliteDatabase::query(std::string_view sql, const Params& params) {
  Run run = start(sql, params);
  Rows result;
  int count = sqlite3_column_count(run.statement());
  for (int i = 0; i < count; ++i)
    result.columns.emplace_back(sqlite3_column_name(run.statement(), i));
  while (run.step()) {
    std::vector<Value>& row = result.rows.emplace_back();
    row.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) row.push_back(run.column(i));
  }
  return result;
}

std::vector<std::int64_t> SqliteDatabase::queryIntegers(std::string_view sql,
                                                        const Params& params) {
  Run run = start(sql, params);
  std::vector<std::int64_t> result;
  while (run.step()) result.push_back(sqlite3_column_int64(run.statement(), 0));
  return result;
}

std::int64_t SqliteDatabase::execute(std::string_view sql, const Params& params) {
  Run run = start(sql, params);
  while (run.step()) {
  }
  return sqlite3_stmt_readonly(run.statement()) ? 0 : sqlite3_changes64(connection_);
}

std::int64_t SqliteDatabase::insertReturningKey(std::string_view sql, const Params& params) {
  Run run = start(sql, params);
  if (!run.step()) throw StoreError("the statement returned no key: " + std::string(sql));
  std::int64_t key = sqlite3_column_int64(run.statement(), 0);
  while (run.step()) {
  }
  return key;
}

}  // namespace

// Must run before SQLite initialises itself, which the first open does. Without memory
// statistics SQLite's allocator takes no global mutex: every worker's statements allocate.
void configureSqliteOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

std::unique_ptr<Database> openSqlite(const std::filesystem::path& file) {
  return std::make_unique<SqliteDatabase>(file, false);
}

std::unique_ptr<Database> openSqliteReadOnly(const std::filesystem::path& file) {
  return std::make_unique<SqliteDatabase>(file, true);
}

}  // namespace store
