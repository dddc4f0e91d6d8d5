// MKCOL: a folder of one's own in a category of 我的文件 or in a folder there. A body is
// refused 415 (no body type is defined), a name that is taken 405, a place that is not there
// 409, anywhere else 403.
#include "Methods.h"
#include "Tree.h"
#include "WriteCheck.h"

#include "base/Log.h"
#include "catalogue/Folders.h"
#include "catalogue/StoredNames.h"

namespace dav {

http::Response mkcol(DavRequest& request) {
  if (!request.body.empty() || !request.headerValue(http::bhttp::field::content_type).empty()) {
    return plainAnswer(request, 415, "MKCOL takes no body.\n");
  }
  const Resolution found = resolve(request.database, request.account, request.path);
  if (found.resource.exists()) return plainAnswer(request, 405, "The name is taken.\n");
  if (!found.parent) return plainAnswer(request, 409, "The folder to make it in is not there.\n");
  const Resource& parent = *found.parent;
  if (!parent.isPlace()) return plainAnswer(request, 403, "No folder may be made here.\n");
  const std::string& name = found.resource.path.segments.back();
  const std::string path = found.resource.lockPath();
  const LockedWrite write{.path = path, .members = false, .membership = true};
  if (auto locked = refusedWrite(request, path, {&write, 1})) return std::move(*locked);
  try {
    catalogue::addFolder(request.database, request.account, std::string(parent.category->key),
                         parent.kind == Resource::Kind::Folder ? parent.folderId : 0, name,
                         catalogue::entryTime(request.services.module.now()));
  } catch (const catalogue::TreeRefusal& refusal) {
    const bool taken = refusal.reason() == catalogue::TreeRefusal::Reason::NameTaken;
    return plainAnswer(request, taken ? 405 : 409, std::string(refusal.what()) + "\n");
  }
  base::log(base::LogLevel::info, "folder_made",
            {{"account", request.account},
             {"client", request.client},
             {"category", parent.category->key},
             {"folder", name}});
  return emptyAnswer(request, 201);
}

}  // namespace dav
