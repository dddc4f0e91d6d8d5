// PROPPATCH (RFC 4918 9.2): the dead properties of an entry or a folder of one's own, and the
// live property `shared` ("1" or "0") of one's own entry, all of one request or none. Every
// other live property is protected (403); when one property fails, the others answer 424 and
// nothing changes. The mount, the top folders and the categories keep no properties (403), nor
// does anything below 公共资源, which is read only.
#include "DeadProperties.h"
#include "LiveProperties.h"
#include "Methods.h"
#include "Multistatus.h"
#include "RequestBodies.h"
#include "Tree.h"
#include "WriteCheck.h"

#include "app/ActivityLog.h"
#include "catalogue/Entries.h"

#include <algorithm>

namespace dav {

namespace {

bool isShared(const XmlName& name) {
  return name.is(kNetdiskNamespace, "shared");
}

// Where the resource's dead properties are kept; none for what keeps none.
std::optional<ResourceKey> keyOf(const Resource& resource) {
  if (!resource.writable) return std::nullopt;
  if (resource.kind == Resource::Kind::Entry) return ResourceKey::entry(resource.entry->id);
  if (resource.kind == Resource::Kind::Folder) return ResourceKey::folder(resource.folderId);
  return std::nullopt;
}

// The status of one update before anything is written: 200 when it can be made.
unsigned statusOf(const PropertyUpdate& update, const Resource& resource) {
  if (!isShared(update.name)) return LiveProperties::isLive(update.name) ? 403 : 200;
  if (resource.kind != Resource::Kind::Entry || update.action == PropertyUpdate::Action::Remove) {
    return 403;
  }
  return update.value == "1" || update.value == "0" ? 200 : 409;
}

}  // namespace

http::Response proppatch(DavRequest& request) {
  const Resolution found = resolve(request.database, request.account, request.path);
  const Resource& resource = found.resource;
  if (!resource.exists()) return plainAnswer(request, 404, "Not found.\n");
  const auto updates = parseProppatch(request.body);
  const LockedWrite write{.path = resource.lockPath()};
  if (auto refused = refusedWrite(request, write.path, std::span(&write, 1))) {
    return std::move(*refused);
  }

  const auto key = keyOf(resource);
  std::vector<PropertyStatus> results;
  results.reserve(updates.size());
  for (const auto& update : updates) {
    results.push_back({update.name, key ? statusOf(update, resource) : 403u});
  }
  const bool failed = std::ranges::any_of(results, [](const auto& r) { return r.status != 200; });
  if (failed) {
    for (auto& result : results) {
      if (result.status == 200) result.status = 424;
    }
  } else {
    std::vector<PropertyUpdate> dead;
    std::optional<bool> shared;
    for (const auto& update : updates) {
      if (isShared(update.name)) {
        shared = update.value == "1";
      } else {
        dead.push_back(update);
      }
    }
    const auto share = [&] {
      if (!catalogue::setShared(request.database, resource.entry->id, request.account, *shared)) {
        throw store::StoreError("the entry went while its properties were being set");
      }
    };
    DeadProperties(request.database).apply(*key, dead, shared ? share : std::function<void()>{});
    if (shared && *shared != resource.entry->shared) {
      const auto& entry = *resource.entry;
      app::logSharedOf(request.client, request.account,
                       {entry.category, entry.title, entry.storedName, entry.size}, *shared);
    }
  }
  MultistatusWriter out(request.mount);
  out.beginResponse(resource.path);
  out.propertyStatuses(results);
  out.endResponse();
  return multistatusAnswer(request, out.finish());
}

}  // namespace dav
