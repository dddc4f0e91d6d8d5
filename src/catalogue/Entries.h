// Reading and writing the catalogue's entries, each write in the order of StoredCopies.h with the
// stored file it names. The letter-case rules and the access rule are in Catalogue.h; a door
// tests the access rule (and that its visitor is signed in) before it calls a write.
//
// A list is a store::DataSet over kEntryTable opened from a definition of Catalogue.h: writes
// through a list show in it at once, as store/DataSet.h tells. Each row write is one statement,
// committed by itself unless the caller holds a transaction (store/Transaction.h); no call opens
// one of its own.
#pragma once

#include "Catalogue.h"
#include "Folders.h"
#include "StoredCopies.h"

#include "store/DataSet.h"
#include "store/Database.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// The entry with key `id`, or nothing. Throws store::StoreError when the store cannot answer.
std::optional<Entry> entryByKey(store::Database& database, std::int64_t id);

// The reads of the WebDAV door's tree (Folders.h holds its folders). Each throws
// store::StoreError when the store cannot answer.
//
// The entries of `owner` (rule 1) in `category` (rule 1) that lie in the folder `folderId`, or in
// the category itself when it is 0, by key (oldest first). Every field, folderId included.
std::vector<Entry> entriesIn(store::Database& database, std::string_view owner,
                             std::string_view category, std::int64_t folderId);
// The owners with at least one shared entry in `category` (rule 1), one name for each owner as
// rule 1 tells owners apart: entries of "Ann" and of "ann" are one owner's, whose name here is
// the account's as it is stored when there is an account of that name in any letter case, else
// the least of the entries' spellings (byte order). By case-folded name.
std::vector<std::string> sharedOwners(store::Database& database, std::string_view category);
// Those of them whose title is `title` (rule 1), by key: the entries a name in the folder may
// stand for, found without listing the folder (one range of the owner's entries of that title).
std::vector<Entry> entriesTitled(store::Database& database, std::string_view owner,
                                 std::string_view category, std::int64_t folderId,
                                 std::string_view title);
// The entries that lie in the folder `folderId` or in any folder below it, by key.
std::vector<Entry> entriesBelow(store::Database& database, std::int64_t folderId);
// The shared entries of `owner` (rule 1) in `category` (rule 1), whatever folder they lie in,
// newest first as the lists are. Every field, folderId included.
std::vector<Entry> sharedEntriesOf(store::Database& database, std::string_view category,
                                   std::string_view owner);
// The bytes of `owner`'s entries (rule 1), every category and folder: the sum of their sizes,
// a size that is not 1 to 18 decimal digits (a video entry's empty one) counting 0, as `netdisk
// user list` counts them.
std::int64_t usedBytesOf(store::Database& database, std::string_view owner);

// The entry that names the stored file `storedName` of `category` (rule 1 for the category, the
// stored name exactly), for fetching that file: a shared one when several name it, else the
// first; nothing when none does. Throws store::StoreError when the store cannot answer.
std::optional<Entry> entryOfFile(store::Database& database, std::string_view category,
                                 std::string_view storedName);

// An entry of `owner` with the title and size of an upload (rule 1 for both texts and the
// owner), which the upload replaces: the first the store lists, or nothing.
struct SameUpload {
  std::int64_t id = 0;
  std::string storedName;
};
std::optional<SameUpload> findSameUpload(store::Database& database, std::string_view title,
                                         std::string_view size, std::string_view owner);

// An upload's entry, as it is written.
struct Upload {
  std::string title;
  std::string size;  // bytes as decimal text
  std::string category;
  std::string owner;  // written by addUpload only: a replaced entry keeps its owner
  std::string date;   // entryTime of the moment it is written
};

// Step 2 of storing a new upload: appends its entry, naming `copy`, to `list` and posts it (the
// title, stored name, size, date, category and owner; not shared, no address). Then the copy is
// kept. When the append or the post throws, the insert is cancelled, the copy removed and the
// error passed on: a crash before the post leaves the copy with no entry, never the reverse.
void addUpload(store::DataSet& list, PlacedCopy copy, const Upload& upload);

// Step 2 of storing a new upload into the folder `folderId` (0: the category itself) of its
// category: its entry, naming `copy`, written with its folder in one statement, so that it is
// never seen outside its folder; then the copy is kept. Returns the entry's key. Refused
// (TreeRefusal NoSuchPlace) when the folder is not the upload's owner's in its category (rule 1
// for both); then, or when the statement throws, the copy is removed and nothing written. A
// crash before the statement leaves the copy with no entry.
std::int64_t addUploadIn(store::Database& database, PlacedCopy copy, const Upload& upload,
                         std::int64_t folderId);

// Steps 2 and 3 of storing an upload over the entry `replaced`: points the entry at `copy` (its
// size, date, stored name and category, in one statement), keeps the copy, and only then removes
// the entry's old stored file, unless it is the copy's path. Returns false, the copy removed,
// when the entry is gone meanwhile; when the statement throws, removes the copy and passes the
// error on. A crash after the statement leaves at most the old file with no entry.
bool replaceUpload(store::Database& database, PlacedCopy copy, const Upload& upload,
                   const SameUpload& replaced);

// A new video-on-demand entry of `owner` appended to `list` and posted (the title, address,
// date, category video and owner; no stored name, size or sharing). Throws what the list throws,
// the insert then left pending as store::DataSet::post leaves it.
void addVideoEntry(store::DataSet& list, const std::string& title, const std::string& playUrl,
                   const std::string& date, const std::string& owner);

// Gives the entry `id` a new title and address when its owner is `owner` (rule 1). Returns the
// number of entries changed: 0 or 1.
std::int64_t editVideoEntry(store::Database& database, std::int64_t id, const std::string& title,
                            const std::string& playUrl, const std::string& owner);

// Moves `entry` (as read) into the folder `newFolderId` (0: the category itself) of
// `newCategory` under `newTitle`: its category, folder and title change in one statement, which
// also checks that the folder is the entry's owner's in `newCategory` (rule 1). Into another
// category (rule 1) its stored file moves in the order of StoredCopies.h: a copy is placed in the
// new category's folder and synced first, the statement then names it, and only then is the old
// file removed; a crash between the steps leaves at worst a stored file that no entry names.
// Refused (TreeRefusal, nothing changed, a placed copy removed) with VideoOutsideVideo for a
// video entry (no stored file) and a category other than video, NoSuchPlace when the folder is
// not there as said, Gone when the entry is not there with the category and stored name it was
// read with. Throws std::filesystem::filesystem_error, nothing changed, when the stored file is
// missing or cannot be copied.
void moveEntry(store::Database& database, const std::filesystem::path& filesFolder,
               const Entry& entry, const std::string& newCategory, std::int64_t newFolderId,
               const std::string& newTitle);

// A copy of `entry` (as read) for `owner`, in the folder `folderId` (0: the category itself) of
// `category` under `title`, made at `date`, not shared; returns its key. An upload gets a stored
// copy of its own (PlacedCopy::placeStored), placed and synced before the entry is written in one
// statement, so a crash between leaves at worst a copy no entry names; a video entry is copied
// as an entry (its address, no file). Refused (TreeRefusal, nothing written, the copy removed)
// with VideoOutsideVideo and NoSuchPlace as moveEntry is. Throws
// std::filesystem::filesystem_error, nothing written, when the stored file is missing or cannot
// be copied.
std::int64_t copyEntry(store::Database& database, const std::filesystem::path& filesFolder,
                       const Entry& entry, const std::string& category, std::int64_t folderId,
                       const std::string& title, const std::string& owner, const std::string& date);

// Shares (or unshares) the entry `id` when its owner is `owner` exactly (rule 2): one statement.
// Returns whether it was (false: no such entry of that owner, nothing changed).
bool setShared(store::Database& database, std::int64_t id, std::string_view owner, bool shared);

// Turns the current entry of `list` shared when it is not, and unshared when it is, written
// through at once; returns whether it is shared now. When the edit or the post throws, cancels
// the edit (the entry as it was) and passes the error on.
bool turnShareOver(store::DataSet& list);

// Deletes `entry` and then its stored file: first its row, by `removeRow` (which throws to leave
// everything as it was), then the file (removeStoredFile under `rule`). When the file is there
// and cannot be removed, the row is put back as it was, under its own key and in its folder
// (entry.folderId), before this returns
// (fate Kept): a crash between the two steps leaves at most a file no entry names. Throws what
// `removeRow` and the putting back throw.
FileRemoval deleteEntry(store::Database& database, const std::filesystem::path& filesFolder,
                        const Entry& entry, FileAtPath rule,
                        const std::function<void()>& removeRow);
// The same, the row removed by its key.
FileRemoval deleteEntry(store::Database& database, const std::filesystem::path& filesFolder,
                        const Entry& entry, FileAtPath rule);

// An entry written whole, as the importer brings it over: with its own key (which must be free),
// or with one the store assigns (entry.id is not written). Touches no file.
void insertEntry(store::Database& database, const Entry& entry);
void insertEntryWithNewKey(store::Database& database, const Entry& entry);

// The entries of an owner (rule 1), for the commands that remove or rename an account: how
// many there are; passing them to `heir` (returns how many); deleting their rows, which returns
// their stored files for removeStoredFiles once the rows' removal is committed.
std::int64_t countEntriesOf(store::Database& database, std::string_view owner);
std::int64_t passEntriesOn(store::Database& database, std::string_view owner,
                           std::string_view heir);
std::vector<StoredFile> deleteEntriesOf(store::Database& database, std::string_view owner);

}  // namespace catalogue
