#include "server/commands/StoreCheck.h"

#include "store/DatabaseLocation.h"
#include "store/FilesFolder.h"
#include "store/Statements.h"
#include "store/sqlite/SqliteDatabase.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace server {

namespace {

namespace fs = std::filesystem;

// A category folder's name and a file's name in it.
using StoredFile = std::pair<std::string, std::string>;

std::string shown(const StoredFile& file) {
  return "files/" + printable(file.first) + "/" + printable(file.second);
}

struct FilesFolderScan {
  std::set<StoredFile> files;
  std::vector<std::string> strays;  // problem lines of what is no stored file at all
};

// The regular files of the category folders; anything else in the files folder is a stray.
FilesFolderScan scanFilesFolder(const fs::path& folder) {
  FilesFolderScan scan;
  for (const auto& category : fs::directory_iterator(folder)) {
    const std::string name = category.path().filename().string();
    if (category.symlink_status().type() != fs::file_type::directory) {
      scan.strays.push_back("orphan file: files/" + printable(name));
      continue;
    }
    for (const auto& item : fs::directory_iterator(category.path())) {
      StoredFile file{name, item.path().filename().string()};
      const fs::file_type type = item.symlink_status().type();
      if (type == fs::file_type::regular) {
        scan.files.insert(std::move(file));
      } else {
        const char* kind = type == fs::file_type::directory ? "orphan folder: " : "orphan file: ";
        scan.strays.push_back(kind + shown(file));
      }
    }
  }
  return scan;
}

class Checker {
 public:
  Checker(store::Database& database, fs::path filesFolder, StoreCheckResult& result)
      : database_(database), filesFolder_(std::move(filesFolder)), result_(result) {}

  // PostgreSQL checks its pages as it reads them and has no check of the whole database; that
  // both tables answer is what is left to see.
  void checkIntegrity(bool postgres) {
    if (postgres) {
      database_.query(store::sql::kTablesAnswer);
      return;
    }
    for (const auto& row : database_.query(store::sql::kIntegrityCheck).rows) {
      const std::string text = row.at(0).asText();
      if (text != "ok") result_.problems.push_back("database: " + printable(text));
    }
  }

  // Scans the folder before reading the entries: a file stored meanwhile then shows as named
  // or is confirmed afterwards, never as missing.
  void checkFiles() {
    FilesFolderScan scan = scanFilesFolder(filesFolder_);
    result_.filesFound = scan.files.size();
    std::set<StoredFile> named;
    for (const auto& row : database_.query(store::sql::kStoredFiles).rows) {
      ++result_.entriesWithFile;
      StoredFile file{row.at(1).asText(), row.at(2).asText()};
      if (checkEntry(row.at(0).asInt(), file, row.at(3).asText(), scan.files)) {
        named.insert(std::move(file));
      }
    }
    std::vector<std::string> orphans = std::move(scan.strays);
    for (const auto& file : scan.files) {
      if (!named.contains(file) && !namedNow(file))
        orphans.push_back("orphan file: " + shown(file));
    }
    std::sort(orphans.begin(), orphans.end());
    result_.problems.insert(result_.problems.end(), orphans.begin(), orphans.end());
  }

 private:
  // Whether the entry names a file in a category folder; reports it when that file is missing.
  bool checkEntry(std::int64_t key, const StoredFile& file, const std::string& title,
                  const std::set<StoredFile>& found) {
    const std::string entry = "entry " + std::to_string(key) + ", '" + printable(title) + "'";
    auto path = store::storedFilePath(filesFolder_, file.first, file.second);
    if (!path) {
      result_.problems.push_back("bad stored name: '" + printable(file.first) + "/" +
                                 printable(file.second) + "' (" + entry + ")");
      return false;
    }
    if (found.contains(file)) return true;
    std::error_code ignored;
    const bool storedSince = fs::symlink_status(*path, ignored).type() == fs::file_type::regular;
    const bool removedSince =
        database_.query(store::sql::kEntryNamesFile, {key, file.second}).rows.empty();
    if (!storedSince && !removedSince) {
      result_.problems.push_back("missing file: " + shown(file) + " (" + entry + ")");
    }
    return true;
  }

  // Whether an entry names the file by now: its upload finished while the check ran.
  bool namedNow(const StoredFile& file) {
    for (const auto& row :
         database_.query(store::sql::kEntriesOfFile, {file.first, file.second}).rows) {
      if (row.at(0).asText() == file.first) return true;
    }
    return false;
  }

  store::Database& database_;
  fs::path filesFolder_;
  StoreCheckResult& result_;
};

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

StoreCheckResult checkStore(const fs::path& database, const fs::path& root) {
  StoreCheckResult result;
  const bool postgres = store::isPostgresUri(database.native());
  auto connection = postgres ? store::openStore(database) : store::openSqliteReadOnly(database);
  const fs::path filesFolder = root / "files";
  Checker checker(*connection, filesFolder, result);
  try {
    if (postgres) connection->execute(store::sql::kReadOnlySession);
    checker.checkIntegrity(postgres);
  } catch (const std::exception& e) {
    result.problems.push_back("database: " + printable(e.what()));
    return result;
  }
  std::error_code error;
  if (!fs::is_directory(filesFolder, error)) {
    result.problems.push_back("files folder: " + printable(filesFolder.string()) +
                              " is not a folder");
    return result;
  }
  try {
    checker.checkFiles();
  } catch (const std::exception& e) {
    result.problems.push_back("cannot compare the entries with the files folder: " +
                              printable(e.what()));
  }
  return result;
}

}  // namespace server
