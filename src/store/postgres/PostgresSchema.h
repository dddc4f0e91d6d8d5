// The tables and indexes of the net disk in a PostgreSQL database, and their version.
#pragma once

#include <string>
#include <string_view>

namespace store {

// The statements of schema-postgresql.sql, built into the library.
std::string_view postgresSchemaSql();

// Creates the tables and indexes that the database at the libpq connection URI `uri` lacks and
// records the schema version (store/Schema.h), then fills keys as upgradePostgresSchema does, in
// one transaction. Throws StoreError naming the
// URI (without its password) when the database cannot be reached, when its version is newer
// than this program's (naming both), and on any other error; the database is then left as it
// was.
void createPostgresSchema(const std::string& uri);

// What serving does first, in one transaction: refuses a database of a newer version, makes
// anew the lists' indexes of a database made before they ended in FID, gives a database of an
// older version what the current one adds (the triggers that key an insert, the WebDAV door's
// tables and tbFile's folder column) and records the
// version, and fills every folded
// key that no longer fits its text (a row that another tool wrote; only the program can fold). Does
// nothing to a database without the tables. Throws StoreError as createPostgresSchema does, and
// naming the names when two account names would then fold alike.
void upgradePostgresSchema(const std::string& uri);

// Whether the database at `uri` holds the net disk's tables, read without changing it. Throws
// StoreError as createPostgresSchema does when the database cannot be reached.
bool postgresHoldsTables(const std::string& uri);

}  // namespace store
