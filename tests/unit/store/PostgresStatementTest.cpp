// The store's statements as PostgreSQL takes them, and where the store is.
#include "store/postgres/PostgresStatement.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "store/DatabaseLocation.h"
#include "store/StoreError.h"
#include "store/postgres/PostgresDatabase.h"

namespace store {
namespace {

using Parameter = PostgresStatement::Parameter;

// A port on loopback whose connections the kernel completes but nobody ever answers, as with a
// server that hangs.
class SilentPort {
 public:
  SilentPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (socket_ < 0 || ::bind(socket_, generic, length) != 0 || ::listen(socket_, 4) != 0 ||
        ::getsockname(socket_, generic, &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(socket_); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

TEST(PostgresStatementTest, NumbersPlaceholdersAsSqliteDoesAndFoldsCasefoldParameters) {
  struct Case {
    const char* sql;
    const char* translated;
    std::vector<Parameter> parameters;
    std::size_t sourceCount;
  } cases[] = {
      {"SELECT 1", "SELECT 1", {}, 0},
      {"SELECT a FROM t WHERE b = ? AND c = ?",
       "SELECT a FROM t WHERE b = $1 AND c = $2",
       {{0, false}, {1, false}},
       2},
      {"SELECT FUser FROM tbUser WHERE FUserKey = casefold(?)",
       "SELECT FUser FROM tbUser WHERE FUserKey = $1",
       {{0, true}},
       1},
      {"INSERT INTO tbUser (FUser, FPSW, FUserKey) VALUES (?1, ?2, CaseFold( ?1 ))",
       "INSERT INTO tbUser (FUser, FPSW, FUserKey) VALUES ($1, $2, $3)",
       {{0, false}, {1, false}, {0, true}},
       2},
      {"UPDATE t SET a = ?2 WHERE b = ?",
       "UPDATE t SET a = $1 WHERE b = $2",
       {{1, false}, {2, false}},
       3},
      {"SELECT '?', \"odd?\" FROM t -- why?\nWHERE a = ?",
       "SELECT '?', \"odd?\" FROM t -- why?\nWHERE a = $1",
       {{0, false}},
       1},
      {"SELECT 'it''s ?' WHERE a = ? /* ? */",
       "SELECT 'it''s ?' WHERE a = $1 /* ? */",
       {{0, false}},
       1},
      {"begin immediate;", "BEGIN", {}, 0},
      {"SELECT casefold_id FROM t", "SELECT casefold_id FROM t", {}, 0},
  };
  for (const Case& c : cases) {
    PostgresStatement statement = translateForPostgres(c.sql);
    EXPECT_EQ(statement.sql, c.translated) << c.sql;
    EXPECT_EQ(statement.parameters, c.parameters) << c.sql;
    EXPECT_EQ(statement.sourceCount, c.sourceCount) << c.sql;
  }
}

TEST(PostgresStatementTest, TellsAnOutermostLimitFromOneInsideOrQuoted) {
  const std::pair<const char*, bool> cases[] = {
      {"SELECT a FROM t ORDER BY a LIMIT 51", true},
      {"SELECT * FROM (SELECT a FROM t) AS listed ORDER BY a limit 50 OFFSET ?", true},
      {"SELECT count(*) FROM (SELECT a FROM t LIMIT 5) AS x", false},
      {"SELECT 'LIMIT 1', \"limit\" FROM t -- LIMIT 1", false},
      {"SELECT count(*) FROM t", false},
      {"UPDATE t SET a = ? WHERE b = ?", false},
  };
  for (const auto& [sql, limited] : cases)
    EXPECT_EQ(translateForPostgres(sql).limited, limited) << sql;
}

TEST(PostgresStatementTest, CasefoldOfAnythingButAParameterIsRefused) {
  for (const char* sql : {"UPDATE tbUser SET FUserKey = casefold(FUser)", "SELECT casefold(?, ?)",
                          "SELECT casefold"}) {
    EXPECT_THROW(translateForPostgres(sql), StoreError) << sql;
  }
}

TEST(PostgresStatementTest, ResultColumnsAreSpelledAsTheStatementOrTheSchemaWritesThem) {
  const char* schema = "CREATE TABLE tbUser (FUser TEXT, FPSW TEXT)";
  EXPECT_EQ(spelledAsWritten("fid", "SELECT FID, 'fid' FROM tbFile", schema), "FID");
  EXPECT_EQ(spelledAsWritten("fpsw", "SELECT * FROM tbUser", schema), "FPSW");
  EXPECT_EQ(spelledAsWritten("entries", "SELECT count(*) AS Entries", schema), "Entries");
  EXPECT_EQ(spelledAsWritten("count", "SELECT count(*) FROM tbUser", schema), "count");
  EXPECT_EQ(spelledAsWritten("other", "SELECT \"OTHER\" FROM t", schema), "other")
      << "a quoted name is no spelling of an unquoted one";
}

TEST(DatabaseLocationTest, TellsUrisFromFilesAndNeverShowsAPassword) {
  EXPECT_TRUE(isPostgresUri("postgresql://host/db"));
  EXPECT_TRUE(isPostgresUri("postgres://host/db"));
  EXPECT_FALSE(isPostgresUri("/var/lib/netdisk/db.sqlite3"));
  EXPECT_FALSE(isPostgresUri("postgresql.sqlite3"));
  struct Case {
    const char* location;
    const char* shown;
  } cases[] = {
      {"/srv/db.sqlite3", "/srv/db.sqlite3"},
      {"postgresql://nd:s3cret@db.example:5432/netdisk",
       "postgresql://nd:***@db.example:5432/netdisk"},
      {"postgres://nd@db/netdisk?sslmode=require", "postgres://nd@db/netdisk?sslmode=require"},
      {"postgresql://db/netdisk?user=nd&password=s3cret&sslmode=require",
       "postgresql://db/netdisk?user=nd&password=***&sslmode=require"},
      {"postgresql://nd:p%40ss@db", "postgresql://nd:***@db"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskedLocation(c.location), c.shown);
}

TEST(DatabaseLocationTest, AServerThatCannotBeReachedIsNamedWithoutItsPassword) {
  // Port 1 on loopback: nothing listens there.
  auto database = openPostgres("postgresql://nd:s3cret@127.0.0.1:1/netdisk?connect_timeout=5");
  try {
    database->open();
    FAIL() << "connected to nothing";
  } catch (const StoreError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_NE(message.find("postgresql://nd:***@127.0.0.1:1/netdisk"), std::string::npos)
        << message;
  }
  EXPECT_FALSE(database->isOpen());
  EXPECT_THROW(database->query("SELECT 1"), StoreError) << "the next statement tries again";
}

// Without a connect_timeout of its own the URI still gets one: the connection gives up rather
// than wait for TCP, which a server that accepts and never answers would hold forever.
TEST(DatabaseLocationTest, AServerThatNeverAnswersIsGivenUpOn) {
  SilentPort silent;
  const std::string port = std::to_string(silent.port());
  auto database = openPostgres("postgresql://nd:s3cret@127.0.0.1:" + port + "/netdisk");
  try {
    database->open();
    FAIL() << "connected to a port that never answers";
  } catch (const StoreError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("timeout"), std::string::npos) << message;
    EXPECT_NE(message.find("postgresql://nd:***@127.0.0.1:" + port + "/netdisk"), std::string::npos)
        << message;
  }
  EXPECT_FALSE(database->isOpen());
}

}  // namespace
}  // namespace store
