// The tables and indexes of the net disk, for the installation step.
#pragma once

#include <filesystem>
#include <string_view>

namespace store {

// The statements of schema.sql, built into the library.
std::string_view schemaSql();

// Creates the SQLite database `file` when it is missing, and in it the tables and indexes that do
// not exist yet; existing tables and rows are left as they are. Throws StoreError with the
// engine's message and the file name when the file cannot be opened or a statement fails.
void createSchema(const std::filesystem::path& file);

}  // namespace store
