#include "Entries.h"

#include "Categories.h"

#include "store/DavStatements.h"
#include "store/FilesFolder.h"
#include "store/Statements.h"

#include <utility>

namespace catalogue {

namespace {

// A row of the statements that read whole entries (kEntryByKey, kEntriesIn and the like): the
// columns of Entry in its order.
Entry entryOfRow(const std::vector<store::Value>& row) {
  return {.id = row[0].asInt(),
          .title = row[1].asText(),
          .storedName = row[2].asText(),
          .playUrl = row[3].asText(),
          .size = row[4].asText(),
          .date = row[5].asText(),
          .category = row[6].asText(),
          .shared = row[7].asBool(),
          .owner = row[8].asText(),
          .folderId = row[9].asInt()};
}

std::vector<Entry> entriesOfRows(const store::Rows& rows) {
  std::vector<Entry> entries;
  entries.reserve(rows.rows.size());
  for (const auto& row : rows.rows) entries.push_back(entryOfRow(row));
  return entries;
}

// The entry's values as kImportEntry takes them, its key first, or as kImportEntryNewKey does.
store::Params valuesOf(const Entry& entry, bool withKey) {
  store::Params values;
  values.reserve(9);
  if (withKey) values.emplace_back(entry.id);
  for (const std::string* text : {&entry.title, &entry.storedName, &entry.playUrl, &entry.size,
                                  &entry.date, &entry.category}) {
    values.emplace_back(*text);
  }
  values.emplace_back(entry.shared ? 1 : 0);
  values.emplace_back(entry.owner);
  return values;
}

}  // namespace

std::optional<Entry> entryByKey(store::Database& database, std::int64_t id) {
  const auto rows = database.query(store::sql::kEntryByKey, {id}).rows;
  if (rows.empty()) return std::nullopt;
  return entryOfRow(rows.front());
}

std::vector<Entry> entriesIn(store::Database& database, std::string_view owner,
                             std::string_view category, std::int64_t folderId) {
  return entriesOfRows(database.query(store::sql::kEntriesIn, {owner, category, folderId}));
}

std::vector<std::string> sharedOwners(store::Database& database, std::string_view category) {
  std::vector<std::string> owners;
  for (const auto& row : database.query(store::sql::kSharedOwners, {category}).rows)
    owners.push_back(row[0].asText());
  return owners;
}

std::vector<Entry> sharedEntriesOf(store::Database& database, std::string_view category,
                                   std::string_view owner) {
  return entriesOfRows(database.query(store::sql::kSharedEntriesOf, {category, owner}));
}

std::int64_t usedBytesOf(store::Database& database, std::string_view owner) {
  return database.query(store::sql::kUsedBytes, {owner}).rows.at(0).at(0).asInt();
}

std::optional<Entry> entryOfFile(store::Database& database, std::string_view category,
                                 std::string_view storedName) {
  const auto rows = database.query(store::sql::kEntryByFile, {category, storedName}).rows;
  std::optional<Entry> found;
  for (const auto& row : rows) {
    Entry e{.title = row[2].asText(),
            .storedName = row[1].asText(),
            .category = row[0].asText(),
            .shared = row[4].asBool(),
            .owner = row[3].asText()};
    if (!found || (e.shared && !found->shared)) found = std::move(e);
  }
  return found;
}

std::optional<SameUpload> findSameUpload(store::Database& database, std::string_view title,
                                         std::string_view size, std::string_view owner) {
  const auto rows = database.query(store::sql::kSameUpload, {title, size, owner}).rows;
  if (rows.empty()) return std::nullopt;
  return SameUpload{rows.front()[0].asInt(), rows.front()[1].asText()};
}

void addUpload(store::DataSet& list, PlacedCopy copy, const Upload& upload) {
  try {
    list.append();
    list.setField("FTitleName", upload.title);
    list.setField("FResName", copy.storedName());
    list.setField("FSize", upload.size);
    list.setField("FDate", upload.date);
    list.setField("FType", upload.category);
    list.setField("FOwner", upload.owner);
    list.post();
  } catch (...) {
    list.cancel();
    throw;
  }
  copy.keep();
}

bool replaceUpload(store::Database& database, PlacedCopy copy, const Upload& upload,
                   const SameUpload& replaced) {
  const std::int64_t changed =
      database.execute(store::sql::kReplaceUpload,
                       {upload.size, upload.date, copy.storedName(), upload.category, replaced.id});
  if (changed == 0) return false;
  copy.keep();
  auto old = store::storedFilePath(copy.filesFolder(), upload.category, replaced.storedName);
  if (old && *old != copy.path()) {
    std::error_code ignored;
    std::filesystem::remove(*old, ignored);
  }
  return true;
}

void addVideoEntry(store::DataSet& list, const std::string& title, const std::string& playUrl,
                   const std::string& date, const std::string& owner) {
  list.append();
  list.setField("FTitleName", title);
  list.setField("FPlayURL", playUrl);
  list.setField("FDate", date);
  list.setField("FType", std::string(kVideo));
  list.setField("FOwner", owner);
  list.post();
}

std::int64_t editVideoEntry(store::Database& database, std::int64_t id, const std::string& title,
                            const std::string& playUrl, const std::string& owner) {
  return database.execute(store::sql::kUpdateVideoEntry, {title, playUrl, id, owner});
}

bool turnShareOver(store::DataSet& list) {
  try {
    list.edit();
    const bool shared = !list.field("FIsShare").asBool();
    list.setField("FIsShare", shared);
    list.post();
    return shared;
  } catch (...) {
    list.cancel();
    throw;
  }
}

FileRemoval deleteEntry(store::Database& database, const std::filesystem::path& filesFolder,
                        const Entry& entry, FileAtPath rule,
                        const std::function<void()>& removeRow) {
  removeRow();
  const FileRemoval removal = removeStoredFile(filesFolder, entry.category, entry.storedName, rule);
  if (removal.fate == StoredFileFate::Kept) {
    store::Params values = valuesOf(entry, true);
    values.emplace_back(entry.folderId);
    database.execute(store::sql::kRestoreEntry, values);
  }
  return removal;
}

FileRemoval deleteEntry(store::Database& database, const std::filesystem::path& filesFolder,
                        const Entry& entry, FileAtPath rule) {
  return deleteEntry(database, filesFolder, entry, rule,
                     [&] { database.execute(store::sql::kDeleteEntry, {entry.id}); });
}

void insertEntry(store::Database& database, const Entry& entry) {
  database.execute(store::sql::kImportEntry, valuesOf(entry, true));
}

void insertEntryWithNewKey(store::Database& database, const Entry& entry) {
  database.execute(store::sql::kImportEntryNewKey, valuesOf(entry, false));
}

std::int64_t countEntriesOf(store::Database& database, std::string_view owner) {
  return database.query(store::sql::kCountOwnEntries, {owner}).rows.at(0).at(0).asInt();
}

std::int64_t passEntriesOn(store::Database& database, std::string_view owner,
                           std::string_view heir) {
  return database.execute(store::sql::kSetOwner, {heir, owner});
}

std::vector<StoredFile> deleteEntriesOf(store::Database& database, std::string_view owner) {
  std::vector<StoredFile> files;
  for (const auto& row : database.query(store::sql::kOwnStoredFiles, {owner}).rows) {
    files.push_back({row[0].asText(), row[1].asText()});
  }
  database.execute(store::sql::kDeleteOwnEntries, {owner});
  return files;
}

}  // namespace catalogue
