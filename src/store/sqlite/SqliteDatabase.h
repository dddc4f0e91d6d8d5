// The SQLite connection.
#pragma once

#include <filesystem>
#include <memory>

#include "store/Database.h"

namespace store {

// Returns an unopened connection to the existing SQLite database `file` of the current schema
// version (store/Schema.h). Its open() never creates the file or any table; it sets WAL
// journaling and a busy timeout of 5000 ms and registers the SQL function casefold(), which
// lower() then is too, so that the schema's triggers set the folded key columns on every insert
// and update, and a statement that does not write them (one written by hand) keeps them right.
// Prepared statements are kept per SQL text.
std::unique_ptr<Database> openSqlite(const std::filesystem::path& file);

// As openSqlite, for reading only: its open() leaves the journal mode as the file has it, and
// every statement that would write fails.
std::unique_ptr<Database> openSqliteReadOnly(const std::filesystem::path& file);

// Sets SQLite's process-wide options, once: every open of a file by this process calls it
// first, since SQLite takes them only before its first connection.
void configureSqliteOnce();

}  // namespace store
