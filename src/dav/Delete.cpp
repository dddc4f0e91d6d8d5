// DELETE: an entry of one's own (a video-on-demand shortcut too: the entry goes), or a folder
// of one's own with everything below it. The mount, 我的文件, 公共资源, the categories and
// anything below 公共资源 are refused 403.
#include "Methods.h"
#include "Removal.h"
#include "Tree.h"
#include "WriteCheck.h"

namespace dav {

http::Response deleteMethod(DavRequest& request) {
  const Resolution found = resolve(request.database, request.account, request.path);
  const Resource& resource = found.resource;
  if (!resource.exists()) return plainAnswer(request, 404, "Not found.\n");
  const bool removable =
      resource.kind == Resource::Kind::Entry || resource.kind == Resource::Kind::Folder;
  if (!removable || !resource.writable) {
    return plainAnswer(request, 403, "This may not be deleted.\n");
  }
  const std::string path = resource.lockPath();
  const LockedWrite write{.path = path, .members = resource.collection(), .membership = true};
  if (auto locked = refusedWrite(request, path, {&write, 1})) return std::move(*locked);
  if (auto failure = removeResource(request, resource)) return std::move(*failure);
  dropLocksAt(request, path);
  return emptyAnswer(request, 204);
}

}  // namespace dav
