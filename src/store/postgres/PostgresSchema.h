// The tables and indexes of the net disk in a PostgreSQL database, and their version.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "store/Schema.h"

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
// With EntryKeys::MendLater the entries' keys are left as they are.
void upgradePostgresSchema(const std::string& uri, EntryKeys entryKeys = EntryKeys::MendNow);

// Fills the folded keys of the entries that no longer fit their text, as upgradePostgresSchema
// does, while other connections go on reading and writing: the entries are read a range of
// their keys at a time, and the server sends only those whose text is not all ASCII or whose
// key is not lower() of it. Each key is written in a statement of its own, only while its text
// is the one read. Stops between ranges once `stop` is requested. Returns the count of entries
// mended. Throws StoreError as createPostgresSchema does; the keys written before stay.
std::int64_t mendPostgresEntryKeys(const std::string& uri, std::stop_token stop);

// Whether the database at `uri` holds the net disk's tables, read without changing it. Throws
// StoreError as createPostgresSchema does when the database cannot be reached.
bool postgresHoldsTables(const std::string& uri);

}  // namespace store
