// The tables and indexes of the net disk: the installation step, and the upgrade of a database
// that an older program made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string_view>

namespace store {

// The schema version this program makes and serves, kept in the database as PRAGMA user_version.
// Version 0 declared its text columns with the collation `casefold`, which only this program
// knows; version 1 has plain text columns and folded key columns beside them; version 2 adds the
// triggers that set the keys on every write, from any tool (on PostgreSQL: on every insert);
// version 3 adds the WebDAV door's tables: folders (tbFolder, and tbFile's FFolderID), dead
// properties (tbDavProperty) and locks (tbDavLock).
inline constexpr int kSchemaVersion = 3;

// What an upgrade does with the folded keys of the entries (tbFile), whose check reads every
// entry: a catalogue of ten million takes seconds.
enum class EntryKeys {
  // In the upgrade's transaction, as every other key.
  MendNow,
  // Left for mendEntryKeys(), which `serve` runs once it listens. Until it has run, an entry
  // that another tool wrote with a letter outside ASCII in its title, category or owner may be
  // listed, sorted or found as its old key has it.
  MendLater,
};

// The statements of schema.sql, built into the library.
std::string_view schemaSql();

// Creates the SQLite database `file` when it is missing, with the tables and indexes of the
// current version. An existing database is first upgraded as upgradeSchema() does; then it gets
// the tables and indexes it lacks. Throws StoreError as upgradeSchema() does.
void createSchema(const std::filesystem::path& file);

// Brings an existing database to the current schema version, in one transaction: the tables of
// version 0 are rebuilt with their key columns, keeping every row, every key and the sequence
// of entry keys; a database of version 2 gets tbFile's folder column and the tables it lacks;
// then every folded key that is missing or no longer fits its text (a row that
// another tool wrote) is filled. Does nothing when `file` does not exist or holds no tables,
// since serving never creates them. Throws StoreError naming the file when the database's
// version is newer than kSchemaVersion (naming both versions), when two account names, or two
// folders' names in one place, would then fold alike (naming them), and on any engine error; the
// database is then left as it was.
// With EntryKeys::MendLater the entries' keys are left as they are.
void upgradeSchema(const std::filesystem::path& file, EntryKeys entryKeys = EntryKeys::MendNow);

// Fills the folded keys of the entries that are missing or no longer fit their text, as
// upgradeSchema() does, while other connections go on reading and writing: the entries are read
// in ranges of their keys, each range in a statement of its own, and only a range that holds
// such an entry is written, in a short transaction. Stops between ranges once `stop` is
// requested. Returns the count of entries mended. Throws StoreError naming the file on any
// engine error; the ranges mended before stay mended.
std::int64_t mendEntryKeys(const std::filesystem::path& file, std::stop_token stop);

// Whether the existing database `file` holds the tables of the net disk, read without changing
// it. Throws StoreError naming the file when it cannot be read as an SQLite database.
bool holdsTables(const std::filesystem::path& file);

}  // namespace store
