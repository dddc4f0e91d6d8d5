// The tables and indexes of the net disk in a PostgreSQL database, and their version.
#pragma once

#include <string>
#include <string_view>

namespace store {

// The statements of schema-postgresql.sql, built into the library.
std::string_view postgresSchemaSql();

// Creates the tables and indexes that the database at the libpq connection URI `uri` lacks and
// records the schema version (store/Schema.h), in one transaction. Throws StoreError naming the
// URI (without its password) when the database cannot be reached, when its version is newer
// than this program's (naming both), and on any other error; the database is then left as it
// was.
void createPostgresSchema(const std::string& uri);

// Throws StoreError as createPostgresSchema does when the database at `uri` cannot be reached
// or has a newer version; changes nothing.
void checkPostgresSchema(const std::string& uri);

}  // namespace store
