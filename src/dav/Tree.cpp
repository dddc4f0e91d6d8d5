/*
 * Resolves WebDAV paths to resources and lists what a collection holds, reading the catalogue anew
 * on each call. Resolving starts at the mount and goes down one segment at a time, with the
 * parent's kind deciding where the child is looked for; listing switches on the same kinds. Each
 * child is built from its parent's path and category, so a resource carries what the next step
 * down needs. A place of one's own and a shared owner load their whole listing even for one name,
 * because the name of one item can depend on the others.
 */
#include "Tree.h"

#include "LockStore.h"
#include "OwnerNames.h"
#include "TreeNames.h"

#include "catalogue/Entries.h"
#include "catalogue/Folders.h"
#include "store/CaseFold.h"

#include <algorithm>

namespace dav {

namespace {

using Kind = Resource::Kind;

// Only the path and the category come from the parent. The folder key, owner, date and write flag
// start at their defaults, so the caller must set those its kind needs.
Resource below(const Resource& parent, Kind kind, std::string name) {
  Resource child;
  child.kind = kind;
  child.path = parent.path;
  child.path.segments.push_back(std::move(name));
  child.path.trailingSlash = kind != Kind::Entry && kind != Kind::Missing;
  child.category = parent.category;
  return child;
}

Resource entryResource(const Resource& parent, catalogue::Entry entry, std::string name,
                       bool writable) {
  Resource child = below(parent, Kind::Entry, std::move(name));
  // Read before the next line moves the entry away.
  child.folderId = entry.folderId;
  child.entry = std::move(entry);
  child.writable = writable;
  return child;
}

std::vector<Resource> tops(const Resource& mount) {
  return {below(mount, Kind::OwnRoot, std::string(kOwnFolder)),
          below(mount, Kind::SharedRoot, std::string(kSharedFolder))};
}

std::vector<Resource> categories(const Resource& root) {
  const Kind kind = root.kind == Kind::OwnRoot ? Kind::OwnCategory : Kind::SharedCategory;
  std::vector<Resource> out;
  for (const catalogue::Category& category : catalogue::kCategories) {
    Resource child = below(root, kind, std::string(category.caption));
    // The root has no category to pass on, so it is set here and everything deeper inherits it
    // through below(). The loop takes the category by reference, so the pointer is to the element
    // of kCategories itself.
    child.category = &category;
    out.push_back(std::move(child));
  }
  return out;
}

Resource ownerResource(const Resource& category, const std::string& owner) {
  Resource child = below(category, Kind::SharedOwner, ownerSegment(owner));
  // Kept beside the path's segment because SharedEntries asks the catalogue by the stored name,
  // not by the segment.
  child.owner = owner;
  return child;
}

// What one place of one's own holds, named once (see Tree.h): its folders first, as if older
// than every entry (keys below 0), then its entries.
class Place {
 public:
  // names_ is declared last because asEntries() reads both lists, which must be loaded by then.
  // The place and the account are held by reference and must outlive the object, and the place
  // must have a category.
  Place(store::Database& database, const std::string& account, const Resource& place)
      : place_(place),
        account_(account),
        folders_(catalogue::foldersIn(database, account, place.category->key, place.folderId)),
        entries_(catalogue::entriesIn(database, account, place.category->key, place.folderId)),
        names_(asEntries()) {}

  std::optional<Resource> find(std::string_view segment) const {
    const auto index = names_.find(segment);
    if (!index) return std::nullopt;
    return at(*index);
  }

  // Hands the place's resources over; the place is spent.
  std::vector<Resource> all() && {
    std::vector<Resource> out;
    out.reserve(folders_.size() + entries_.size());
    for (std::size_t i = 0; i < folders_.size(); ++i) out.push_back(at(i));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      catalogue::Entry& entry = entries_[i];
      // Asked before the entry is moved into its resource. The names stay usable after the move,
      // since FolderNames keeps its own strings.
      const bool writable = catalogue::accessOf(entry, account_).changes;
      out.push_back(
          entryResource(place_, std::move(entry), names_.nameOf(folders_.size() + i), writable));
    }
    return out;
  }

 private:
  // Turns the folders into entries so that one FolderNames can name both. Of equal names the
  // lowest id keeps the plain one, and a negated key is below any entry's positive id: folder 5
  // and entry 3, both "notes", get ids -5 and 3, so the entry becomes "notes (3)". A folder whose
  // name cannot be a segment shows the negated key: "a/b" with key 5 becomes "a_b (-5)".
  std::vector<catalogue::Entry> asEntries() const {
    std::vector<catalogue::Entry> named;
    named.reserve(folders_.size() + entries_.size());
    for (const catalogue::Folder& folder : folders_) {
      named.push_back({.id = -folder.id, .title = folder.name});
    }
    named.insert(named.end(), entries_.begin(), entries_.end());
    return named;
  }

  // The index follows the order of asEntries(), folders first: with 2 folders, index 3 is
  // entries_[1].
  Resource at(std::size_t index) const {
    const std::string& name = names_.nameOf(index);
    if (index >= folders_.size()) {
      const catalogue::Entry& entry = entries_[index - folders_.size()];
      return entryResource(place_, entry, name, catalogue::accessOf(entry, account_).changes);
    }
    const catalogue::Folder& folder = folders_[index];
    Resource child = below(place_, Kind::Folder, name);
    child.folderId = folder.id;
    child.parentFolderId = folder.parentId;
    child.date = folder.date;
    child.writable = folder.owner == account_;
    return child;
  }

  const Resource& place_;
  const std::string& account_;
  std::vector<catalogue::Folder> folders_;
  std::vector<catalogue::Entry> entries_;
  FolderNames names_;
};

// The owner's shared entries of the category, named once.
class SharedEntries {
 public:
  // The resource must be a SharedOwner with its category and owner set, and must outlive this
  // object, which keeps a reference to it.
  SharedEntries(store::Database& database, const Resource& owner)
      : owner_(owner),
        entries_(catalogue::sharedEntriesOf(database, owner.category->key, owner.owner)),
        names_(entries_) {}

  std::optional<Resource> find(std::string_view segment) const {
    const auto index = names_.find(segment);
    if (!index) return std::nullopt;
    return at(*index);
  }

  // Hands the owner's resources over; the listing is spent.
  std::vector<Resource> all() && {
    std::vector<Resource> out;
    out.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      out.push_back(entryResource(owner_, std::move(entries_[i]), names_.nameOf(i), false));
    }
    return out;
  }

 private:
  // Read only here, one's own too: they are written through 我的文件.
  Resource at(std::size_t index) const {
    return entryResource(owner_, entries_[index], names_.nameOf(index), false);
  }

  const Resource& owner_;
  std::vector<catalogue::Entry> entries_;
  FolderNames names_;
};

// Turns the segment back into an owner's name and looks for its case-folded key among the owners
// listed for the category. The result carries the listed spelling: a request for "BOB" where "bob"
// is listed gives the owner "bob".
std::optional<Resource> sharedOwner(store::Database& database, const Resource& category,
                                    std::string_view segment) {
  const auto owner = ownerOfSegment(segment);
  if (!owner) return std::nullopt;
  const std::string key = store::caseFoldedKey(*owner);
  for (const std::string& listed : catalogue::sharedOwners(database, category.category->key)) {
    if (store::caseFoldedKey(listed) == key) return ownerResource(category, listed);
  }
  return std::nullopt;
}

// Finds one child by name, or nothing. The top folders and the categories must match the segment
// exactly, while owners, folders and entries are compared by their case-folded keys.
std::optional<Resource> childOf(store::Database& database, const std::string& account,
                                const Resource& parent, std::string_view segment) {
  switch (parent.kind) {
    case Kind::Mount:
    case Kind::OwnRoot:
    case Kind::SharedRoot: {
      const auto children = parent.kind == Kind::Mount ? tops(parent) : categories(parent);
      const auto found = std::ranges::find_if(
          children, [&](const Resource& child) { return child.path.segments.back() == segment; });
      if (found == children.end()) return std::nullopt;
      return *found;
    }
    case Kind::SharedCategory:
      return sharedOwner(database, parent, segment);
    case Kind::SharedOwner:
      return SharedEntries(database, parent).find(segment);
    case Kind::OwnCategory:
    case Kind::Folder:
      return Place(database, account, parent).find(segment);
    case Kind::Entry:
    case Kind::Missing:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string Resource::lockPath() const {
  return dav::lockPath(path);
}

// `current` is the resource reached so far and `parent` the one before it. An empty path skips the
// loop and gives the mount with no parent.
Resolution resolve(store::Database& database, const std::string& account, const DavPath& path) {
  Resource current;
  current.path.trailingSlash = true;
  std::optional<Resource> parent;
  for (std::size_t i = 0; i < path.segments.size(); ++i) {
    const std::string& segment = path.segments[i];
    auto child = childOf(database, account, current, segment);
    const bool last = i + 1 == path.segments.size();
    if (!child) {
      // A parent is given only when the last segment is the one not found. If x is missing in a
      // category, the path ending in x yields the category as parent, while x/y stops at x and
      // yields none.
      if (!last || !current.collection()) return {below(current, Kind::Missing, segment), {}};
      Resource missing = below(current, Kind::Missing, segment);
      // Only a folder passes its key on; directly in a category the key is 0.
      missing.folderId = current.kind == Kind::Folder ? current.folderId : 0;
      return {std::move(missing), std::move(current)};
    }
    if (!last && !child->collection()) return {below(*child, Kind::Missing, segment), {}};
    // The order matters: `current` must move into `parent` before the child replaces it. The child
    // has its own copy of the path, so it does not depend on the parent that was moved.
    parent = std::move(current);
    current = std::move(*child);
  }
  return {std::move(current), std::move(parent)};
}

// Names come from the same helpers and classes that childOf searches, so a name listed here is one
// that resolve() finds again while the catalogue stays the same.
std::vector<Resource> childrenOf(store::Database& database, const std::string& account,
                                 const Resource& collection) {
  switch (collection.kind) {
    case Kind::Mount:
      return tops(collection);
    case Kind::OwnRoot:
    case Kind::SharedRoot:
      return categories(collection);
    case Kind::SharedCategory: {
      std::vector<Resource> out;
      for (const std::string& owner : catalogue::sharedOwners(database, collection.category->key)) {
        out.push_back(ownerResource(collection, owner));
      }
      return out;
    }
    case Kind::SharedOwner:
      return SharedEntries(database, collection).all();
    case Kind::OwnCategory:
    case Kind::Folder:
      // all() empties the object it is called on and so can be called only on an rvalue, such as
      // this temporary.
      return Place(database, account, collection).all();
    case Kind::Entry:
    case Kind::Missing:
      return {};
  }
  return {};
}

}  // namespace dav
