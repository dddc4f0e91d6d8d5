// The folders of the WebDAV door's tree: an account's own folders inside a category, nested, in
// the table tbFolder (store/DavStatements.h). An entry lies in one folder or in the category
// itself (Entry::folderId); the page lists a category's entries as one, wherever they lie, so a
// folder only groups entries for WebDAV. A folder key of 0 stands for the category itself.
//
// A folder belongs to its owner and its category: what lies in it has the same owner (rule 1 of
// Catalogue.h) and the same category. Folder names in one place compare without regard to case
// (rule 1), so no place holds two folders whose names a Windows or macOS client would confuse;
// that a folder and an entry of one place may share a name is the door's to refuse.
//
// Each call throws store::StoreError when the store cannot answer.
#pragma once

#include "StoredCopies.h"

#include "store/Database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace catalogue {

struct Folder {
  std::int64_t id = 0;        // FFolderID
  std::string owner = {};     // FOwner
  std::string category = {};  // FType
  std::int64_t parentId = 0;  // FParentID: the folder it lies in, 0 for the category itself
  std::string name = {};      // FName
  std::string date = {};      // FDate: yyyy-MM-dd hh:mm:ss, local time, when it was made

  friend bool operator==(const Folder&, const Folder&) = default;
};

// Why a write of the tree was refused though the store answered: a door answers each in words
// of its own (for WebDAV: a taken name is 405 to MKCOL, else 412 or 409; the others 409 or 403).
class TreeRefusal : public std::runtime_error {
 public:
  enum class Reason {
    // A folder of that name (rule 1) lies in that place already.
    NameTaken,
    // The folder to put it in is not there, or is another owner's or another category's.
    NoSuchPlace,
    // A folder was to go into itself or into a folder that lies in it.
    IntoItself,
    // A video-on-demand entry was to go into another category than video: it has no stored file
    // to be listed there by.
    VideoOutsideVideo,
    // The folder or entry to move or copy is not there (any more), or changed meanwhile.
    Gone,
  };
  TreeRefusal(Reason reason, const std::string& message)
      : std::runtime_error(message), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// The folder with key `id`, or nothing.
std::optional<Folder> folderByKey(store::Database& database, std::int64_t id);

// The folder named `name` (rule 1) of `owner` (rule 1) in `category` (rule 1), lying in the
// folder `parentId` (0: the category itself), or nothing.
std::optional<Folder> folderByName(store::Database& database, std::string_view owner,
                                   std::string_view category, std::int64_t parentId,
                                   std::string_view name);

// The folders of `owner` in `category` lying in the folder `parentId` (0: the category itself),
// all rule 1, by case-folded name.
std::vector<Folder> foldersIn(store::Database& database, std::string_view owner,
                              std::string_view category, std::int64_t parentId);

// Writes. Each says what a crash between its steps leaves.
//
// A new folder of `owner` in `category`, lying in the folder `parentId` (0: the category
// itself), named `name`, made at `date`; returns its key. One statement. Refused (TreeRefusal)
// with NameTaken when a folder of that name lies there, NoSuchPlace when the parent is not a
// folder of that owner and category (rule 1 for both). The name is stored as given: the door
// tells what a name may be.
std::int64_t addFolder(store::Database& database, const std::string& owner,
                       const std::string& category, std::int64_t parentId, const std::string& name,
                       const std::string& date);

// Moves `folder` (as read, by its key) with everything below it into the folder `newParentId`
// (0: the category itself) of `newCategory`, under `newName`. Refused (TreeRefusal, nothing
// changed) with Gone when the folder is not there as read, NoSuchPlace when the new parent is
// not a folder of the folder's owner in `newCategory`, IntoItself when it is the folder or lies
// below it, NameTaken when a folder of that name lies there, VideoOutsideVideo when a video entry
// lies below and `newCategory` is another than video.
// Within its category (rule 1) this is one statement. Into another category every folder and
// entry below takes the new category and each entry's stored file moves to the new category's
// folder, in the order of StoredCopies.h: the copies are placed and synced first (under the same
// stored names where those are free), then the folders' and the entries' rows are changed in
// one transaction (opened here: call it outside one), then the old files are removed. A crash
// before the commit leaves the tree as it was with copies no entry names; after it, the old
// files with no entry naming them; never an entry without its file. Gone, the copies removed,
// when an entry below was changed, added or removed meanwhile. A stored file that is missing
// stays missing (its entry moves); one that cannot be copied throws
// std::filesystem::filesystem_error with nothing changed.
void moveFolder(store::Database& database, const std::filesystem::path& filesFolder,
                const Folder& folder, const std::string& newCategory, std::int64_t newParentId,
                const std::string& newName);

// What deleteFolderTree removed.
struct TreeRemoval {
  std::int64_t entries = 0;
  std::int64_t folders = 0;
  // The stored files that are there and could not be removed (FileAtPath), now named by no
  // entry, with why.
  std::vector<std::pair<std::filesystem::path, std::error_code>> keptFiles;
};

// Deletes `folder` (by its key) with every folder and entry below it, then the entries' stored
// files: first, in one transaction (opened here), the entries' rows, then the folders' from the
// leaves up (their dead properties go with them); once committed, each stored file as
// removeStoredFile does under `rule`. A crash after the commit leaves stored files that no entry
// names, never an entry without its file. Nothing removed (zeros) when the folder is not there.
TreeRemoval deleteFolderTree(store::Database& database, const std::filesystem::path& filesFolder,
                             const Folder& folder, FileAtPath rule);

// The keys of a copied tree: its new folder, and each copied folder's and entry's old key with
// the new one (for copying their dead properties).
struct CopiedTree {
  std::int64_t folderId = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> folders;
  std::vector<std::pair<std::int64_t, std::int64_t>> entries;
};

// Copies `folder` (by its key) with everything below it into the folder `newParentId` (0: the
// category itself) of `newCategory` under `newName`: new folders of the folder's owner and new
// entries, each with a stored copy of its own (placed as PlacedCopy::placeStored does), not
// shared, made at `date`; a video entry is copied as an entry. Refused (TreeRefusal, nothing
// changed) as moveFolder is. The copies are placed and synced first, then every row is written
// in one transaction (opened here); a crash before the commit leaves copies no entry names.
// A stored file that is missing or cannot be copied throws std::filesystem::filesystem_error,
// nothing changed.
CopiedTree copyFolderTree(store::Database& database, const std::filesystem::path& filesFolder,
                          const Folder& folder, const std::string& newCategory,
                          std::int64_t newParentId, const std::string& newName,
                          const std::string& date);

// The folders of an owner (rule 1), for the commands that rename or remove an account, each
// inside the caller's transaction with the entries' change. Passing them to `heir` returns how
// many; it throws store::StoreError of kind Duplicate when `heir` has a folder of the same name
// in the same place. Deleting them first puts every entry that lies in one into the category
// itself, then removes them from the leaves up; returns how many went.
std::int64_t passFoldersOn(store::Database& database, std::string_view owner,
                           std::string_view heir);
std::int64_t deleteFoldersOf(store::Database& database, std::string_view owner);

}  // namespace catalogue
