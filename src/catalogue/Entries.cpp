/*
 * Turns result rows into entries and carries out the writes that keep a database row and its
 * stored file in step. A write that brings a new file holds it as a PlacedCopy, runs the row
 * statement, and calls keep only once that has succeeded; leaving earlier, by return or throw,
 * drops the copy. An old file is removed only after the row has stopped naming it. Conditions such
 * as the folder's owner travel inside the statement, so an answer of no rows or no changes is what
 * signals a refusal.
 */
#include "Entries.h"

#include "Categories.h"

#include "store/CaseFold.h"
#include "store/DavStatements.h"
#include "store/FilesFolder.h"
#include "store/Statements.h"

#include <chrono>
#include <utility>

namespace catalogue {

namespace {

// A row of the statements that read whole entries (kEntryByKey, kEntriesIn and the like): the
// columns of Entry in its order.
// Its texts are moved out of the row.
Entry entryOfRow(std::vector<store::Value>& row) {
  // Read by position: 0 to 8 follow kEntryColumns and 9 is the folder key. A statement that
  // selects in another order would fill the wrong fields.
  return {.id = row[0].asInt(),
          .title = std::move(row[1]).asText(),
          .storedName = std::move(row[2]).asText(),
          .playUrl = std::move(row[3]).asText(),
          .size = std::move(row[4]).asText(),
          .date = std::move(row[5]).asText(),
          .category = std::move(row[6]).asText(),
          .shared = row[7].asBool(),
          .owner = std::move(row[8]).asText(),
          .folderId = row[9].asInt()};
}

std::vector<Entry> entriesOfRows(store::Rows rows) {
  std::vector<Entry> entries;
  entries.reserve(rows.rows.size());
  for (auto& row : rows.rows) entries.push_back(entryOfRow(row));
  return entries;
}

// The entry's values as kImportEntry takes them, its key first, or as kImportEntryNewKey does.
store::Params valuesOf(const Entry& entry, bool withKey) {
  // Nine values with the key (key, six texts, shared flag, owner), eight without. The order is
  // that of the statements' parameters. The folder is not among them; deleteEntry appends it as a
  // tenth value.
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

bool sameCategory(std::string_view left, std::string_view right) {
  return store::compareCaseFolded(left, right) == 0;
}

// A video entry (no stored file) goes into video only.
void requireFileOrVideo(const Entry& entry, std::string_view category) {
  // An empty stored name is what marks a video entry here. The category is compared case-folded,
  // so "Video" passes as well as "video".
  if (entry.storedName.empty() && !sameCategory(category, kVideo)) {
    throw TreeRefusal(
        TreeRefusal::Reason::VideoOutsideVideo,
        "the video entry " + std::to_string(entry.id) + " can lie only in " + std::string(kVideo));
  }
}

// A copy of `entry`'s stored file for `category`, placed and synced; throws when there is none.
PlacedCopy placeCopyOf(const std::filesystem::path& filesFolder, const Entry& entry,
                       std::string_view category, std::chrono::system_clock::time_point at) {
  prepareCategoryFolder(filesFolder, category);
  std::error_code error;
  auto copy =
      PlacedCopy::placeStored(filesFolder, entry.category, entry.storedName, category, at, error);
  if (!copy) {
    throw std::filesystem::filesystem_error(
        "cannot copy the stored file of entry " + std::to_string(entry.id),
        filesFolder / entry.category / entry.storedName, filesFolder / category, error);
  }
  // The dereferenced holder is an lvalue, so the move has to be explicit to hand the placed file
  // on to the caller instead of asking for a copy of its owner.
  return std::move(*copy);
}

// Why a write of `entry` that checked its folder changed nothing.
[[noreturn]] void refuseMove(store::Database& database, const Entry& entry, std::int64_t folderId) {
  // The statement reports only that no row changed, so the entry is read again to tell the causes
  // apart. If it still has the category and stored name it was read with, the folder must have
  // failed the check; otherwise the entry itself changed or went.
  const auto now = entryByKey(database, entry.id);
  if (now && now->category == entry.category && now->storedName == entry.storedName) {
    throw TreeRefusal(TreeRefusal::Reason::NoSuchPlace,
                      "there is no folder " + std::to_string(folderId) + " of " + entry.owner);
  }
  throw TreeRefusal(TreeRefusal::Reason::Gone,
                    "the entry " + std::to_string(entry.id) + " changed or went meanwhile");
}

// Writes an entry by kAddEntryIn; returns its key, or nothing when the folder is not the owner's.
std::optional<std::int64_t> addEntryIn(store::Database& database, const Entry& entry,
                                       std::int64_t folderId) {
  // Run as a query because the new key comes back as a row; no row means that the folder check
  // inside the statement failed and nothing was inserted.
  const auto rows =
      database
          .query(store::sql::kAddEntryIn, {entry.title, entry.storedName, entry.playUrl, entry.size,
                                           entry.date, entry.category, entry.owner, folderId})
          .rows;
  if (rows.empty()) return std::nullopt;
  return rows.front().front().asInt();
}

}  // namespace

std::optional<Entry> entryByKey(store::Database& database, std::int64_t id) {
  auto rows = database.query(store::sql::kEntryByKey, {id}).rows;
  if (rows.empty()) return std::nullopt;
  return entryOfRow(rows.front());
}

std::vector<Entry> entriesIn(store::Database& database, std::string_view owner,
                             std::string_view category, std::int64_t folderId) {
  return entriesOfRows(database.query(store::sql::kEntriesIn, {owner, category, folderId}));
}

std::vector<Entry> entriesTitled(store::Database& database, std::string_view owner,
                                 std::string_view category, std::int64_t folderId,
                                 std::string_view title) {
  std::vector<Entry> entries =
      entriesOfRows(database.query(store::sql::kEntriesTitled, {owner, title}));
  // The statement narrows by owner and title only. Both tests are needed: folder 0 stands for the
  // top of every category, so a "doc" and a "pic" entry of the same title can both have folderId
  // 0.
  std::erase_if(entries, [&](const Entry& entry) {
    return entry.folderId != folderId || !sameCategory(entry.category, category);
  });
  return entries;
}

std::vector<Entry> entriesBelow(store::Database& database, std::int64_t folderId) {
  return entriesOfRows(database.query(store::sql::kEntriesBelow, {folderId}));
}

std::vector<std::string> sharedOwners(store::Database& database, std::string_view category) {
  std::vector<std::string> owners;
  for (const auto& row : database.query(store::sql::kSharedOwners, {category}).rows)
    owners.push_back(row[0].asText());
  return owners;
}

std::vector<Entry> sharedEntriesOf(store::Database& database, std::string_view category,
                                   std::string_view owner) {
  // Category goes first and owner second, the reverse of entriesIn; both are string views, so a
  // swap would compile unnoticed.
  return entriesOfRows(database.query(store::sql::kSharedEntriesOf, {category, owner}));
}

std::int64_t usedBytesOf(store::Database& database, std::string_view owner) {
  // A total is one row with one column even for an owner without entries; at would throw if the
  // result had another shape.
  return database.query(store::sql::kUsedBytes, {owner}).rows.at(0).at(0).asInt();
}

std::optional<Entry> entryOfFile(store::Database& database, std::string_view category,
                                 std::string_view storedName) {
  const auto rows = database.query(store::sql::kEntryByFile, {category, storedName}).rows;
  std::optional<Entry> found;
  for (const auto& row : rows) {
    // This statement has its own column order: category, stored name, title, owner, shared. The
    // id, address, size, date and folder keep their defaults, so the result serves access checks
    // and not a write by key.
    Entry e{.title = row[2].asText(),
            .storedName = row[1].asText(),
            .category = row[0].asText(),
            .shared = row[4].asBool(),
            .owner = row[3].asText()};
    // A later row wins only when it is shared and the one held is not. For the rows unshared A,
    // shared B, shared C, A is taken first, B replaces it and C is passed over.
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
    // Takes the half-filled row off the list, so that the caller's list is not left in insert
    // state. The copy, not yet kept, goes when the error leaves this function.
    list.cancel();
    throw;
  }
  // Only after post has returned does a row name the file; keeping it earlier would leave the file
  // behind when the post fails.
  copy.keep();
}

std::int64_t addUploadIn(store::Database& database, PlacedCopy copy, const Upload& upload,
                         std::int64_t folderId) {
  const Entry entry{.title = upload.title,
                    .storedName = copy.storedName(),
                    .size = upload.size,
                    .date = upload.date,
                    .category = upload.category,
                    .owner = upload.owner};
  // The folder is checked by the insert itself, so it cannot vanish between a check and the write.
  const auto id = addEntryIn(database, entry, folderId);
  if (!id) {
    throw TreeRefusal(TreeRefusal::Reason::NoSuchPlace,
                      "there is no folder " + std::to_string(folderId) + " of " + upload.owner +
                          " in " + upload.category);
  }
  copy.keep();
  return *id;
}

bool replaceUpload(store::Database& database, PlacedCopy copy, const Upload& upload,
                   const SameUpload& replaced) {
  const std::int64_t changed =
      database.execute(store::sql::kReplaceUpload,
                       {upload.size, upload.date, copy.storedName(), upload.category, replaced.id});
  // The entry went after findSameUpload had read it. Returning before keep drops the new copy and
  // leaves the old file alone.
  if (changed == 0) return false;
  copy.keep();
  auto old = store::storedFilePath(copy.filesFolder(), upload.category, replaced.storedName);
  // When both paths are equal, the old file is the one just placed, and removing it would take
  // away the new content. A failed removal is ignored because the row already names the new copy.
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
  // The owner is part of the statement's condition, so another account's entry gives 0 instead of
  // being changed.
  return database.execute(store::sql::kUpdateVideoEntry, {title, playUrl, id, owner});
}

void moveEntry(store::Database& database, const std::filesystem::path& filesFolder,
               const Entry& entry, const std::string& newCategory, std::int64_t newFolderId,
               const std::string& newTitle) {
  requireFileOrVideo(entry, newCategory);
  if (sameCategory(entry.category, newCategory)) {
    // The first four values are the new ones, the last three identify the row as it was read. The
    // entry's own spelling of the category is written back: moving a "doc" entry to "DOC" leaves
    // "doc" in the row, and the file stays where it is.
    if (database.execute(store::sql::kMoveEntry,
                         {entry.category, entry.storedName, newFolderId, newTitle, entry.id,
                          entry.category, entry.storedName}) == 0) {
      refuseMove(database, entry, newFolderId);
    }
    return;
  }
  // The copy may get another stored name, so the statement writes copy.storedName() while its
  // condition still carries the old category and name. If no row matches, refuseMove throws and
  // the unkept copy is dropped.
  PlacedCopy copy = placeCopyOf(filesFolder, entry, newCategory, std::chrono::system_clock::now());
  if (database.execute(store::sql::kMoveEntry,
                       {newCategory, copy.storedName(), newFolderId, newTitle, entry.id,
                        entry.category, entry.storedName}) == 0) {
    refuseMove(database, entry, newFolderId);
  }
  copy.keep();
  // Runs last, as until the statement succeeded the row still named this file. Its result is not
  // looked at: the move stands even if the old file remains.
  removeStoredFile(filesFolder, entry.category, entry.storedName, FileAtPath::OnlyAFile);
}

std::int64_t copyEntry(store::Database& database, const std::filesystem::path& filesFolder,
                       const Entry& entry, const std::string& category, std::int64_t folderId,
                       const std::string& title, const std::string& owner,
                       const std::string& date) {
  requireFileOrVideo(entry, category);
  // Stays empty for a video entry, which has no file to copy. Declared outside the if so that it
  // lives until the row is written and is dropped on any throw before keep.
  std::optional<PlacedCopy> copy;
  if (!entry.storedName.empty())
    copy.emplace(placeCopyOf(filesFolder, entry, category, std::chrono::system_clock::now()));
  const Entry written{.title = title,
                      .storedName = copy ? copy->storedName() : std::string(),
                      .playUrl = entry.playUrl,
                      .size = entry.size,
                      .date = date,
                      .category = category,
                      .owner = owner};
  const auto id = addEntryIn(database, written, folderId);
  if (!id) {
    throw TreeRefusal(TreeRefusal::Reason::NoSuchPlace,
                      "there is no folder " + std::to_string(folderId) + " of " + owner);
  }
  if (copy) copy->keep();
  return *id;
}

bool setShared(store::Database& database, std::int64_t id, std::string_view owner, bool shared) {
  // The key picks at most one row and the owner must match too, so one change means success and
  // zero means no such entry of that owner.
  return database.execute(store::sql::kSetShared, {shared ? 1 : 0, id, owner}) == 1;
}

bool turnShareOver(store::DataSet& list) {
  try {
    list.edit();
    // The new state is computed from the list's current row and returned only after post, so the
    // caller never hears of a change that was not written.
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
  // If this throws, the file has not been touched yet. Taking the step as a function lets a caller
  // remove the row in its own way, while the order and the putting back stay here.
  removeRow();
  const FileRemoval removal = removeStoredFile(filesFolder, entry.category, entry.storedName, rule);
  if (removal.fate == StoredFileFate::Kept) {
    // Rebuilt from the entry as the caller read it: nine values with the old key first, then the
    // folder, so that the row returns to its former place.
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
  // Passes eight values, without entry.id; as in insertEntry, entry.folderId is not passed either.
  database.execute(store::sql::kImportEntryNewKey, valuesOf(entry, false));
}

std::int64_t countEntriesOf(store::Database& database, std::string_view owner) {
  return database.query(store::sql::kCountOwnEntries, {owner}).rows.at(0).at(0).asInt();
}

std::int64_t passEntriesOn(store::Database& database, std::string_view owner,
                           std::string_view heir) {
  // The new owner comes first, the reverse of this function's parameters; swapped, the heir's
  // entries would go to the old owner.
  return database.execute(store::sql::kSetOwner, {heir, owner});
}

std::vector<StoredFile> deleteEntriesOf(store::Database& database, std::string_view owner) {
  std::vector<StoredFile> files;
  // The file names are collected before the delete, because afterwards no row is left to tell
  // them.
  for (const auto& row : database.query(store::sql::kOwnStoredFiles, {owner}).rows) {
    files.push_back({row[0].asText(), row[1].asText()});
  }
  database.execute(store::sql::kDeleteOwnEntries, {owner});
  return files;
}

}  // namespace catalogue
