// Where the store is, as --db names it: an SQLite database file, or a PostgreSQL database named
// by a libpq connection URI (postgresql://… or postgres://…). The one place that tells them apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "store/Database.h"
#include "store/Schema.h"

namespace store {

bool isPostgresUri(std::string_view location);

// The location as a message may show it: a URI with its password (in the user part or as a
// `password` parameter) replaced by "***"; a file's path unchanged.
std::string maskedLocation(std::string_view location);

// An unopened connection to the store (store/SqliteDatabase.h, store/PostgresDatabase.h).
std::unique_ptr<Database> openStore(const std::filesystem::path& location);

// init-db: creates the tables and indexes the store lacks and records the schema version
// (store/Schema.h, store/PostgresSchema.h).
void createStoreSchema(const std::filesystem::path& location);

// What serving does first: refuses a store of a newer version, upgrades one of an older version
// and fills the folded keys that no longer fit their text; with EntryKeys::MendLater, those of
// the entries are left to mendStoreEntryKeys().
void upgradeStoreSchema(const std::filesystem::path& location,
                        EntryKeys entryKeys = EntryKeys::MendNow);

// Fills the entries' folded keys that no longer fit their text while the store is in use
// (store/Schema.h's mendEntryKeys, store/PostgresSchema.h's mendPostgresEntryKeys). Returns the
// count of entries mended.
std::int64_t mendStoreEntryKeys(const std::filesystem::path& location, std::stop_token stop);

}  // namespace store
