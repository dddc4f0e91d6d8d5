#include "PutTarget.h"

#include "TreeNames.h"

#include "catalogue/StoredNames.h"

namespace dav {

namespace {

using Kind = Resource::Kind;

// The path of `name` at the top of its extension's category of 我的文件.
DavPath categoryPathOf(const std::string& name) {
  const catalogue::Category& category = catalogue::categoryOf(catalogue::lowerExtension(name));
  return {{std::string(kOwnFolder), std::string(category.caption), name}, false};
}

}  // namespace

std::variant<EntryTarget, http::Response> entryTarget(DavRequest& request,
                                                      const Resolution& resolution) {
  const Resource& resource = resolution.resource;
  if (resource.kind == Kind::Entry) {
    if (!resource.writable || isVideoOnDemand(*resource.entry)) {
      return plainAnswer(request, 403, "This file may not be written.\n");
    }
    return EntryTarget{.replaced = resource.entry,
                       .category = resource.category,
                       .folderId = resource.entry->folderId,
                       .title = resource.entry->title,
                       .path = resource.path};
  }
  if (resource.collection()) {
    return plainAnswer(request, 405, "A folder cannot be written as a file.\n");
  }
  if (!resolution.parent) {
    return plainAnswer(request, 409, "The folder to put it in is not there.\n");
  }
  const Resource& parent = *resolution.parent;
  const std::string& name = resource.path.segments.back();
  if (parent.kind == Kind::OwnRoot) {
    const Resolution inCategory = resolve(request.database, request.account, categoryPathOf(name));
    if (inCategory.resource.exists()) return entryTarget(request, inCategory);
    return EntryTarget{.category = inCategory.parent->category,
                       .folderId = 0,
                       .title = name,
                       .path = inCategory.resource.path};
  }
  if (!parent.isPlace()) {
    return plainAnswer(request, 403, "Nothing may be written here.\n");
  }
  return EntryTarget{.category = parent.category,
                     .folderId = parent.kind == Kind::Folder ? parent.folderId : 0,
                     .title = name,
                     .path = resource.path};
}

}  // namespace dav
