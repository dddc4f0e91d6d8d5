// COPY and MOVE within 我的文件, across categories and folders, and COPY out of 公共资源 into
// one's own: an entry (its stored file copied, or moved to its new category's folder, by the
// catalogue's crash-safe order) or a folder with what lies below it. The Destination must name
// this server below the mount (else 502); Overwrite (T by default) lets it replace what is
// there, which goes first (204), else 412; a new name answers 201. The mount, the top folders,
// the categories and the owners are refused 403, as a destination too, and so is a folder into
// itself or below itself.
#include "Headers.h"
#include "LockStore.h"
#include "Methods.h"
#include "PutTarget.h"
#include "Removal.h"
#include "RequestError.h"
#include "Tree.h"
#include "TreeNames.h"
#include "WriteCheck.h"

#include "base/Ascii.h"
#include "base/Log.h"
#include "catalogue/Entries.h"
#include "catalogue/Folders.h"
#include "catalogue/StoredNames.h"
#include "store/CaseFold.h"

#include <algorithm>
#include <filesystem>

namespace dav {

namespace {

using Kind = Resource::Kind;

bool isEntryOrFolder(const Resource& resource) {
  return resource.kind == Kind::Entry || resource.kind == Kind::Folder;
}

bool sameResource(const Resource& a, const Resource& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Kind::Entry) return a.entry->id == b.entry->id;
  return a.kind == Kind::Folder && a.folderId == b.folderId;
}

bool liesBelow(const DavPath& path, const DavPath& folder) {
  return path.segments.size() > folder.segments.size() &&
         std::equal(folder.segments.begin(), folder.segments.end(), path.segments.begin(),
                    [](const std::string& a, const std::string& b) {
                      return store::caseFoldedKey(a) == store::caseFoldedKey(b);
                    });
}

// The title an entry takes from the name it is given: a shortcut's without its ".url".
std::string titleFor(const catalogue::Entry& entry, std::string name) {
  if (isVideoOnDemand(entry) && name.size() > 4 &&
      base::equalsIgnoringCase(std::string_view(name).substr(name.size() - 4), ".url")) {
    name.resize(name.size() - 4);
  }
  return name;
}

struct Options {
  DavPath destination;
  bool overwrite = true;
  bool shallow = false;  // COPY of a folder without its members
};

Options optionsOf(const DavRequest& request, bool move) {
  const std::string_view destination = request.headerValue("Destination");
  if (destination.empty()) throw RequestError(400, "a Destination header is required");
  Options options{.destination = parseDestination(destination, request.origin(), request.mount)};
  const std::string_view overwrite = request.headerValue("Overwrite");
  if (!overwrite.empty()) options.overwrite = parseOverwrite(overwrite);
  const std::string_view depth = request.headerValue("Depth");
  if (!depth.empty()) {
    const Depth asked = parseDepth(depth);
    if (asked == Depth::One || (move && asked != Depth::Infinity)) {
      throw RequestError(
          400, move ? "MOVE takes Depth infinity only" : "COPY takes Depth 0 or infinity only");
    }
    options.shallow = asked == Depth::Zero;
  }
  return options;
}

http::Response treeRefused(DavRequest& request, const catalogue::TreeRefusal& refusal) {
  using Reason = catalogue::TreeRefusal::Reason;
  const std::string why = std::string(refusal.what()) + "\n";
  switch (refusal.reason()) {
    case Reason::NameTaken:
      return plainAnswer(request, 412, why);
    case Reason::NoSuchPlace:
      return plainAnswer(request, 409, why);
    case Reason::Gone:
      return plainAnswer(request, 404, why);
    case Reason::IntoItself:
    case Reason::VideoOutsideVideo:
      break;
  }
  return plainAnswer(request, 403, why);
}

void logWrite(const DavRequest& request, std::string_view event, const Resource& source,
              const DavPath& destination) {
  base::log(base::LogLevel::info, event,
            {{"account", request.account},
             {"client", request.client},
             {"from", source.lockPath()},
             {"to", lockPath(destination)}});
}

http::Response placeEntry(DavRequest& request, const Resource& source,
                          const Resolution& destination, bool move) {
  auto found = entryTarget(request, destination);
  if (auto* refusal = std::get_if<http::Response>(&found)) return std::move(*refusal);
  const EntryTarget& target = std::get<EntryTarget>(found);
  const catalogue::Entry& entry = *source.entry;
  const std::string title = titleFor(entry, target.title);
  const std::string category(target.category->key);
  if (move) {
    catalogue::moveEntry(request.database, request.services.filesFolder, entry, category,
                         target.folderId, title);
  } else {
    catalogue::prepareCategoryFolder(request.services.filesFolder, category);
    catalogue::copyEntry(request.database, request.services.filesFolder, entry, category,
                         target.folderId, title, request.account,
                         catalogue::entryTime(request.services.module.now()));
  }
  return emptyAnswer(request, 201);
}

http::Response placeFolder(DavRequest& request, const Resource& source,
                           const Resolution& destination, bool move, bool shallow) {
  if (!destination.parent)
    return plainAnswer(request, 409, "The destination's folder is not there.\n");
  const Resource& parent = *destination.parent;
  if (!parent.isPlace()) return plainAnswer(request, 403, "No folder may go there.\n");
  const std::string category(parent.category->key);
  const std::int64_t parentId = parent.kind == Kind::Folder ? parent.folderId : 0;
  const std::string& name = destination.resource.path.segments.back();
  const auto folder = catalogue::folderByKey(request.database, source.folderId);
  if (!folder) return plainAnswer(request, 404, "Not found.\n");
  const std::string date = catalogue::entryTime(request.services.module.now());
  if (move) {
    catalogue::moveFolder(request.database, request.services.filesFolder, *folder, category,
                          parentId, name);
  } else if (shallow) {
    catalogue::addFolder(request.database, request.account, category, parentId, name, date);
  } else {
    catalogue::prepareCategoryFolder(request.services.filesFolder, category);
    catalogue::copyFolderTree(request.database, request.services.filesFolder, *folder, category,
                              parentId, name, date);
  }
  return emptyAnswer(request, 201);
}

// What the locks guard: the destination comes into its collection (and what it replaces goes),
// and a move's source goes out of its own with all below it.
std::optional<http::Response> refusedLockedWrite(DavRequest& request, const Resource& source,
                                                 const Resource& destination, bool move) {
  std::vector<LockedWrite> writes;
  writes.push_back(
      {.path = destination.lockPath(), .members = destination.collection(), .membership = true});
  if (move) {
    writes.push_back(
        {.path = source.lockPath(), .members = source.collection(), .membership = true});
  }
  return refusedWrite(request, source.lockPath(), writes);
}

http::Response copyOrMove(DavRequest& request, bool move) {
  const Options options = optionsOf(request, move);
  const Resolution source = resolve(request.database, request.account, request.path);
  if (!source.resource.exists()) return plainAnswer(request, 404, "Not found.\n");
  if (!isEntryOrFolder(source.resource) || (move && !source.resource.writable)) {
    return plainAnswer(request, 403,
                       move ? "This may not be moved.\n" : "This may not be copied.\n");
  }
  if (source.resource.kind == Kind::Folder &&
      liesBelow(options.destination, source.resource.path)) {
    return plainAnswer(request, 403, "A folder cannot go into itself.\n");
  }
  if (liesBelow(source.resource.path, options.destination)) {
    return plainAnswer(request, 403, "The destination holds the source.\n");
  }
  Resolution destination = resolve(request.database, request.account, options.destination);
  const bool renamesItself = move && sameResource(source.resource, destination.resource);
  if (auto locked = refusedLockedWrite(request, source.resource, destination.resource, move)) {
    return std::move(*locked);
  }
  bool replaced = false;
  if (destination.resource.exists() && !renamesItself) {
    if (sameResource(source.resource, destination.resource)) {
      return plainAnswer(request, 403, "The source and the destination are the same.\n");
    }
    if (!options.overwrite) return plainAnswer(request, 412, "The destination is there.\n");
    if (!isEntryOrFolder(destination.resource) || !destination.resource.writable) {
      return plainAnswer(request, 403, "The destination may not be replaced.\n");
    }
    if (auto failure = removeResource(request, destination.resource)) return std::move(*failure);
    replaced = true;
    destination = resolve(request.database, request.account, options.destination);
  }
  if (renamesItself) {
    // Another letter case of its own name: the same place, the name as written.
    destination.resource.kind = Kind::Missing;
    destination.resource.path = options.destination;
  }
  http::Response answer;
  try {
    answer = source.resource.kind == Kind::Entry
                 ? placeEntry(request, source.resource, destination, move)
                 : placeFolder(request, source.resource, destination, move, options.shallow);
  } catch (const catalogue::TreeRefusal& refusal) {
    return treeRefused(request, refusal);
  } catch (const std::filesystem::filesystem_error& error) {
    base::log(base::LogLevel::error, move ? "move_failed" : "copy_failed",
              {{"message", error.what()}});
    return plainAnswer(request, 500, "The stored file could not be copied.\n");
  }
  if (std::visit([](const auto& message) { return message.result_int(); }, answer) != 201) {
    return answer;
  }
  if (move) dropLocksAt(request, source.resource.lockPath());
  logWrite(request, move ? "moved" : "copied", source.resource, options.destination);
  return emptyAnswer(request, replaced ? 204 : 201);
}

}  // namespace

http::Response copyMethod(DavRequest& request) {
  return copyOrMove(request, false);
}

http::Response moveMethod(DavRequest& request) {
  return copyOrMove(request, true);
}

}  // namespace dav
