// Reads the tables of an older installation's Access (Jet) database through Debian's mdbtools:
// its mdb-export program, started without a shell, writes each table as CSV.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// mdb-export cannot be run, or it cannot read the file or the table; the message says why and
// what to install or check.
class MdbReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A table's column names and rows, each value as mdb-export writes it: text as stored, numbers
// in decimal, booleans as 0 or 1, dates as yyyy-MM-dd hh:mm:ss; a NULL as empty text, as it
// writes an empty text.
struct MdbTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  // The index of the column named `name` (letter case aside); nothing when there is none.
  std::optional<std::size_t> column(const std::string& name) const;
};

// Reads `table` of the database `mdb`. Throws MdbReadError (naming what the file is instead when
// its first bytes tell it is no Access database: empty, an SQLite file, or anything without the
// Jet or ACE header) (or std::bad_alloc when its output
// does not fit in memory). mdb-export has ended and been waited for when this returns or throws:
// on an error while its output is read, it is killed.
MdbTable readMdbTable(const std::filesystem::path& mdb, const std::string& table);

// Parses mdb-export's CSV as readMdbTable asks for it: fields separated by commas, rows by line
// feeds, the first row naming the columns; text in double quotes with inner quotes doubled.
// Throws MdbReadError on text that does not follow it.
MdbTable parseMdbExport(const std::string& csv);

}  // namespace server
