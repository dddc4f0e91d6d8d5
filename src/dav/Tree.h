// The tree the WebDAV door shows, resolved against the catalogue for one signed-in account:
//
//   (the mount)
//   我的文件/                                  the account's own side, read and write
//     <category caption>/                      one per category (catalogue/Categories.h)
//       [<folder>/...]<entry>                  its folders, nested, and entries
//   公共资源/                                  every shared entry, read only
//     <category caption>/<owner>/<entry>       flat: the owner's shared entries of the category
//
// A place (a category of one's own or a folder in it) names its folders and entries through one
// FolderNames (TreeNames.h), the folders as if they were older than every entry, so that a
// folder keeps its name and an entry of the same name is the one numbered. The owners under
// 公共资源 are named as OwnerNames.h says.
#pragma once

#include "DavPath.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Categories.h"
#include "store/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dav {

struct Resource {
  enum class Kind {
    Mount,           // the mount itself
    OwnRoot,         // 我的文件
    SharedRoot,      // 公共资源
    OwnCategory,     // 我的文件/<category>
    SharedCategory,  // 公共资源/<category>
    SharedOwner,     // 公共资源/<category>/<owner>
    Folder,          // a folder of one's own
    Entry,           // an entry, one's own or shared
    Missing,         // nothing has the name (its parent exists: see Resolution)
  };
  Kind kind = Kind::Mount;
  // The path as the tree names it (the names shown, whatever letter case the request used), a
  // collection's with a trailing '/'. For a Missing resource: its parent's path and the name
  // the request gave.
  DavPath path;
  const catalogue::Category* category = nullptr;  // below a category
  // A Folder's own key; for an Entry, or a Missing resource below a place, the key of the
  // folder it lies in (0: the category itself).
  std::int64_t folderId = 0;
  std::int64_t parentFolderId = 0;        // a Folder's parent (0: the category itself)
  std::optional<catalogue::Entry> entry;  // an Entry's
  std::string owner;                      // a SharedOwner's owner as stored (one of its spellings)
  std::string date;                       // a Folder's date (yyyy-MM-dd hh:mm:ss)
  // The account may write it (an entry: catalogue::Access::changes; a folder and a place of
  // one's own). Never true below 公共资源, nor for the mount, 我的文件 and the categories'
  // own names.
  bool writable = false;

  bool exists() const { return kind != Kind::Missing; }
  bool collection() const { return exists() && kind != Kind::Entry; }
  // Where a new entry or folder may be made: a category of one's own or a folder in it.
  bool isPlace() const { return kind == Kind::OwnCategory || kind == Kind::Folder; }
  // The path as the lock store keeps it (LockStore.h): "/我的文件/文档/a", "" for the mount.
  std::string lockPath() const;
};

// The resource a path names and, unless it is the mount, the collection it lies in.
struct Resolution {
  Resource resource;
  // The collection the path's last segment lies in; missing when the path ends below
  // something that is not there or is no collection (then `resource` is Missing too and the
  // request names no place at all: 409 for a write).
  std::optional<Resource> parent;
};

// Reads the path's resource for `account` (the name as stored). Reads as the page does: one's
// own entries by rule 1 (catalogue::ownList's owner, letter case aside), others' only shared and
// only under 公共资源. Throws store::StoreError when the store cannot answer.
Resolution resolve(store::Database& database, const std::string& account, const DavPath& path);

// The resources a collection holds, as resolve() would give each, in the tree's order: the
// top folders, the categories as Categories.h orders them, the owners by name, a place's
// folders by name and then its entries oldest first. Empty for an entry. Reads the store once
// or twice, whatever the count. Throws store::StoreError when the store cannot answer.
std::vector<Resource> childrenOf(store::Database& database, const std::string& account,
                                 const Resource& collection);

}  // namespace dav
