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

#include "store/Database.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

}  // namespace catalogue
