/*
 * Reads the folder tree and changes it, keeping the rows in the store and the stored files in
 * step. The writes that take a place check it first, and a move or copy then goes through more
 * refusals before anything is touched. Where files are involved, new copies are placed first, the
 * rows change in one transaction, and old files go only after the commit. The copies are held as
 * PlacedCopy values meanwhile, so a throw at any step before keep() removes them again.
 */
#include "Folders.h"

#include "Categories.h"
#include "Entries.h"

#include "store/CaseFold.h"
#include "store/DavStatements.h"
#include "store/FilesFolder.h"
#include "store/Transaction.h"

#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace catalogue {

namespace {

// A row of kFolderByKey, kFolderByName and kFoldersIn.
Folder folderOfRow(const std::vector<store::Value>& row) {
  // Columns are taken by position, so each query read through here must select them in this order.
  // kFolderTree does too, with the depth as a seventh column.
  return {.id = row[0].asInt(),
          .owner = row[1].asText(),
          .category = row[2].asText(),
          .parentId = row[3].asInt(),
          .name = row[4].asText(),
          .date = row[5].asText()};
}

// Only the first row counts; the lookups that use this pass a key or a full place and name.
std::optional<Folder> firstFolder(const store::Rows& rows) {
  if (rows.rows.empty()) return std::nullopt;
  return folderOfRow(rows.rows.front());
}

// Owners and categories compare case-folded, so "Docs" and "docs" are one category to every check
// here.
bool sameKey(std::string_view left, std::string_view right) {
  return store::compareCaseFolded(left, right) == 0;
}

// Refuses a place that is not the category itself or a folder of `owner` in `category`.
void requirePlace(store::Database& database, std::string_view owner, std::string_view category,
                  std::int64_t parentId) {
  // The category itself has no row, so 0 passes without a lookup.
  if (parentId == 0) return;
  const auto parent = folderByKey(database, parentId);
  if (!parent || !sameKey(parent->owner, owner) || !sameKey(parent->category, category)) {
    throw TreeRefusal(TreeRefusal::Reason::NoSuchPlace,
                      "there is no folder " + std::to_string(parentId) + " of " +
                          std::string(owner) + " in " + std::string(category));
  }
}

// Runs `write`, which writes a folder's name into a place; a taken name is refused as such.
template <class Write>
auto writingName(const std::string& name, Write write) {
  // Only Duplicate is translated; any other store error goes on to the caller unchanged. `write`
  // should hold just the statement that sets the name, since a Duplicate from anything else in it
  // would be reported as a taken name too.
  try {
    return write();
  } catch (const store::StoreError& error) {
    if (error.kind() != store::StoreError::Kind::Duplicate) throw;
    throw TreeRefusal(TreeRefusal::Reason::NameTaken, "a folder named " + name + " is there");
  }
}

// Refuses a folder that is not there, or no longer its owner's in its category.
void requireThere(store::Database& database, const Folder& folder) {
  // Reads the row again by key, since `folder` may be stale. Name and parent are not compared: a
  // folder renamed or moved within its category since it was read still passes.
  const auto now = folderByKey(database, folder.id);
  if (!now || !sameKey(now->owner, folder.owner) || !sameKey(now->category, folder.category)) {
    throw TreeRefusal(TreeRefusal::Reason::Gone,
                      "the folder " + std::to_string(folder.id) + " is not there");
  }
}

// Refuses a place that is the folder `id` or lies below it.
void requireOutside(store::Database& database, std::int64_t id, std::int64_t placeId) {
  // Remembers the folders already visited, so that parents forming a ring end the walk instead of
  // looping for ever.
  std::unordered_set<std::int64_t> seen;
  // Climbs from the place towards the category. With 7 lying in 4 and 4 in 2, moving 4 into 7
  // visits 7, then 4, and is refused; moving 7 into 2 visits only 2 and passes. A place of 0 ends
  // the loop at once.
  for (std::int64_t at = placeId; at != 0 && seen.insert(at).second;) {
    if (at == id) {
      throw TreeRefusal(TreeRefusal::Reason::IntoItself,
                        "the folder " + std::to_string(id) + " cannot go into itself");
    }
    // A parent that has vanished ends the climb like the category itself does.
    const auto parent = folderByKey(database, at);
    at = parent ? parent->parentId : 0;
  }
}

// An empty stored name is what marks a video entry. This runs before any copy is placed, so a
// refusal leaves no files to clean up.
void requireFilesOrVideo(const std::vector<Entry>& entries, std::string_view category) {
  if (sameKey(category, kVideo)) return;
  for (const Entry& entry : entries) {
    if (entry.storedName.empty()) {
      throw TreeRefusal(TreeRefusal::Reason::VideoOutsideVideo,
                        "the video entry " + std::to_string(entry.id) + " can lie only in " +
                            std::string(kVideo));
    }
  }
}

// A folder with its distance from the top of the tree read: 0 for the folder asked for, 1 for
// those directly in it. Moving and copying treat depth 0 apart, as it alone takes the new name and
// place.
struct TreeFolder {
  Folder folder;
  std::int64_t depth = 0;
};

// The folder `id` and every folder below it, parents first.
std::vector<TreeFolder> folderTree(store::Database& database, std::int64_t id) {
  std::vector<TreeFolder> tree;
  for (const auto& row : database.query(store::sql::kFolderTree, {id}).rows)
    tree.push_back({folderOfRow(row), row[6].asInt()});
  return tree;
}

// Copies of the stored files of `entries` for `category`, in their order; none for a video
// entry. Throws when a file cannot be copied; the copies made so far go.
std::vector<std::optional<PlacedCopy>> placeCopies(const std::filesystem::path& filesFolder,
                                                   const std::vector<Entry>& entries,
                                                   std::string_view category) {
  // The category may never have held a file, and a copy needs its folder to exist.
  prepareCategoryFolder(filesFolder, category);
  // Each entry starts at a millisecond of its own, so that a tree of many entries is not
  // named in turns over the same few names.
  const auto start = std::chrono::system_clock::now();
  std::vector<std::optional<PlacedCopy>> copies;
  copies.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (entry.storedName.empty()) {
      // An empty slot keeps copies[i] matched to entries[i]; the callers walk both by one index.
      copies.emplace_back();
      continue;
    }
    std::error_code error;
    // Entry 0 starts at `start`, entry 5 at five milliseconds later. Each may still step further
    // on when its name is taken.
    copies.push_back(PlacedCopy::placeStored(filesFolder, entry.category, entry.storedName,
                                             category, start + std::chrono::milliseconds(i),
                                             error));
    // Throwing destroys `copies`, and with it each file placed so far.
    if (!copies.back()) {
      throw std::filesystem::filesystem_error(
          "cannot copy the stored file of entry " + std::to_string(entry.id),
          filesFolder / entry.category / entry.storedName, filesFolder / category, error);
    }
  }
  return copies;
}

// Moves the tree into another category. The caller has already checked the folder and its new
// place; the entries are read before the transaction because copying files can take long, so the
// writes below must detect what changed since.
void moveAcross(store::Database& database, const std::filesystem::path& filesFolder,
                const Folder& folder, const std::string& newCategory, std::int64_t newParentId,
                const std::string& newName) {
  const std::vector<Entry> entries = entriesBelow(database, folder.id);
  requireFilesOrVideo(entries, newCategory);
  std::vector<std::optional<PlacedCopy>> copies = placeCopies(filesFolder, entries, newCategory);
  const auto gone = [&] {
    return TreeRefusal(
        TreeRefusal::Reason::Gone,
        "what lies in the folder " + std::to_string(folder.id) + " changed meanwhile");
  };
  // Declared after `copies`, so on a throw the transaction ends before the copies are removed, and
  // no row names a file that is already gone.
  store::Transaction transaction(database);
  // No row changed means the folder vanished after the caller's check.
  if (writingName(newName, [&] {
        return database.execute(store::sql::kMoveFolderAcross,
                                {newCategory, newParentId, newName, folder.id});
      }) == 0) {
    throw gone();
  }
  // The tree is read inside the transaction, so folders added below since the check take the new
  // category as well. The top folder, depth 0, got it with the statement above.
  for (const TreeFolder& below : folderTree(database, folder.id)) {
    if (below.depth > 0)
      database.execute(store::sql::kSetFolderCategory, {newCategory, below.folder.id});
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // A video entry has no copy and keeps its empty stored name.
    const std::string& storedName = copies[i] ? copies[i]->storedName() : entry.storedName;
    // The old category and stored name are passed along with the key, so an entry changed since it
    // was read matches no row and the whole move is refused.
    if (database.execute(store::sql::kMoveEntry,
                         {newCategory, storedName, entry.folderId, entry.title, entry.id,
                          entry.category, entry.storedName}) == 0) {
      throw gone();
    }
  }
  // An entry added below after `entries` was read was not handled by the loop and has no copy. It
  // still lies outside the new category, so a count other than 0 refuses the move.
  if (database.query(store::sql::kEntriesBelowOutside, {folder.id, newCategory})
          .rows.at(0)
          .at(0)
          .asInt() != 0) {
    throw gone();
  }
  transaction.commit();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!copies[i]) continue;
    // The rows now name the copy, so it must outlive this function; only then does the old file
    // go.
    copies[i]->keep();
    removeStoredFile(filesFolder, entries[i].category, entries[i].storedName,
                     FileAtPath::OnlyAFile);
  }
}

}  // namespace

std::optional<Folder> folderByKey(store::Database& database, std::int64_t id) {
  return firstFolder(database.query(store::sql::kFolderByKey, {id}));
}

std::optional<Folder> folderByName(store::Database& database, std::string_view owner,
                                   std::string_view category, std::int64_t parentId,
                                   std::string_view name) {
  return firstFolder(database.query(store::sql::kFolderByName, {owner, category, parentId, name}));
}

std::vector<Folder> foldersIn(store::Database& database, std::string_view owner,
                              std::string_view category, std::int64_t parentId) {
  std::vector<Folder> folders;
  for (const auto& row : database.query(store::sql::kFoldersIn, {owner, category, parentId}).rows) {
    folders.push_back(folderOfRow(row));
  }
  return folders;
}

std::int64_t addFolder(store::Database& database, const std::string& owner,
                       const std::string& category, std::int64_t parentId, const std::string& name,
                       const std::string& date) {
  requirePlace(database, owner, category, parentId);
  return writingName(name, [&] {
    return database.insertReturningKey(store::sql::kAddFolder,
                                       {owner, category, parentId, name, date});
  });
}

void moveFolder(store::Database& database, const std::filesystem::path& filesFolder,
                const Folder& folder, const std::string& newCategory, std::int64_t newParentId,
                const std::string& newName) {
  // The checks run in this order, so a folder that is gone is reported as Gone even when the place
  // is wrong too.
  requireThere(database, folder);
  requirePlace(database, folder.owner, newCategory, newParentId);
  requireOutside(database, folder.id, newParentId);
  // Another spelling of the same category is no change of category: no file moves, and the
  // statement below leaves the stored spelling alone.
  if (!sameKey(folder.category, newCategory)) {
    moveAcross(database, filesFolder, folder, newCategory, newParentId, newName);
    return;
  }
  if (writingName(newName, [&] {
        return database.execute(store::sql::kMoveFolder, {newParentId, newName, folder.id});
      }) == 0) {
    throw TreeRefusal(TreeRefusal::Reason::Gone,
                      "the folder " + std::to_string(folder.id) + " is not there");
  }
}

TreeRemoval deleteFolderTree(store::Database& database, const std::filesystem::path& filesFolder,
                             const Folder& folder, FileAtPath rule) {
  TreeRemoval removal;
  std::vector<StoredFile> files;
  {
    store::Transaction transaction(database);
    // Read before anything is deleted, within the same transaction, so the list matches what the
    // deletes meet.
    const std::vector<TreeFolder> tree = folderTree(database, folder.id);
    if (tree.empty()) return removal;
    for (const auto& row : database.query(store::sql::kDeleteEntriesBelow, {folder.id}).rows) {
      ++removal.entries;
      // Only entries with a stored file are noted; video entries count as removed but leave
      // nothing to unlink.
      if (!row[1].asText().empty()) files.push_back({row[0].asText(), row[1].asText()});
    }
    // The tree lists parents first, so walking it backwards deletes each folder after those lying
    // in it.
    for (auto below = tree.rbegin(); below != tree.rend(); ++below) {
      removal.folders += database.execute(store::sql::kDeleteFolder, {below->folder.id});
    }
    transaction.commit();
  }
  for (const StoredFile& file : files) {
    const FileRemoval removed = removeStoredFile(filesFolder, file.category, file.storedName, rule);
    if (removed.fate == StoredFileFate::Kept) {
      // Kept is reported only once a path was formed from these same arguments, so the path is
      // there to dereference.
      removal.keptFiles.emplace_back(
          *store::storedFilePath(filesFolder, file.category, file.storedName), removed.error);
    }
  }
  return removal;
}

CopiedTree copyFolderTree(store::Database& database, const std::filesystem::path& filesFolder,
                          const Folder& folder, const std::string& newCategory,
                          std::int64_t newParentId, const std::string& newName,
                          const std::string& date) {
  requireThere(database, folder);
  requirePlace(database, folder.owner, newCategory, newParentId);
  requireOutside(database, folder.id, newParentId);
  const std::vector<TreeFolder> tree = folderTree(database, folder.id);
  const std::vector<Entry> entries = entriesBelow(database, folder.id);
  requireFilesOrVideo(entries, newCategory);
  std::vector<std::optional<PlacedCopy>> copies = placeCopies(filesFolder, entries, newCategory);

  CopiedTree copied;
  // Old folder key to new one, filled as the folders are written.
  std::unordered_map<std::int64_t, std::int64_t> newKeys;
  // The new key of a folder of the tree; one added below it meanwhile was not read with it.
  const auto newKeyOf = [&](std::int64_t id) {
    const auto found = newKeys.find(id);
    if (found == newKeys.end()) {
      throw TreeRefusal(TreeRefusal::Reason::Gone,
                        "the folder " + std::to_string(folder.id) + " changed meanwhile");
    }
    return found->second;
  };
  store::Transaction transaction(database);
  for (const TreeFolder& below : tree) {
    const bool top = below.depth == 0;
    const std::string& name = top ? newName : below.folder.name;
    // Parents come first in the tree, so a parent's new key is known by now. With 6 in 5 and 9 in
    // 6, folder 5 goes in under `newParentId`, then 6 under the new key of 5, then 9 under that of
    // 6.
    const std::int64_t parent = top ? newParentId : newKeyOf(below.folder.parentId);
    const std::int64_t id = writingName(name, [&] {
      return database.insertReturningKey(store::sql::kAddFolder,
                                         {folder.owner, newCategory, parent, name, date});
    });
    newKeys.emplace(below.folder.id, id);
    copied.folders.emplace_back(below.folder.id, id);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // A video entry gets an empty stored name and keeps its play URL. An entry whose folder was
    // not in the tree makes newKeyOf throw before the commit, and the copies go.
    const auto rows =
        database
            .query(store::sql::kAddEntryIn,
                   {entry.title, copies[i] ? copies[i]->storedName() : "", entry.playUrl,
                    entry.size, date, newCategory, folder.owner, newKeyOf(entry.folderId)})
            .rows;
    copied.entries.emplace_back(entry.id, rows.at(0).at(0).asInt());
  }
  transaction.commit();
  // From the commit on the new rows name these files, so they must stay.
  for (auto& copy : copies) {
    if (copy) copy->keep();
  }
  copied.folderId = newKeyOf(folder.id);
  return copied;
}

std::int64_t passFoldersOn(store::Database& database, std::string_view owner,
                           std::string_view heir) {
  // Not wrapped in writingName: a name clash reaches the caller as the store's own Duplicate
  // error.
  return database.execute(store::sql::kSetFolderOwner, {heir, owner});
}

std::int64_t deleteFoldersOf(store::Database& database, std::string_view owner) {
  database.execute(store::sql::kTakeEntriesOutOfFolders, {owner});
  std::int64_t deleted = 0;
  // Each pass removes the folders that have none in them, which makes their parents the next
  // leaves. With B and C in A, the passes remove 2, 1 and 0, giving 3. Starting `leaves` at 1 only
  // lets the first pass run.
  for (std::int64_t leaves = 1; leaves > 0; deleted += leaves)
    leaves = database.execute(store::sql::kDeleteLeafFoldersOf, {owner});
  return deleted;
}

}  // namespace catalogue
