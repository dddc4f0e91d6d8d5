// PROPFIND: Depth 0 and 1 (infinity is refused, as RFC 4918 lets a server), in one pass over
// the resource and, for Depth 1, its members as Tree.h lists them: the listing, the dead
// properties and the locks are read once each for the whole answer, whatever its size.
#include "DeadProperties.h"
#include "Headers.h"
#include "LiveProperties.h"
#include "LockStore.h"
#include "Methods.h"
#include "RequestBodies.h"
#include "Tree.h"
#include "WriteCheck.h"

#include <algorithm>

namespace dav {

namespace {

using Kind = Resource::Kind;

Depth depthOf(const DavRequest& request) {
  const std::string_view value = request.headerValue("Depth");
  return value.empty() ? Depth::Infinity : parseDepth(value);
}

std::optional<ResourceKey> keyOf(const Resource& resource) {
  if (resource.kind == Kind::Entry) return ResourceKey::entry(resource.entry->id);
  if (resource.kind == Kind::Folder) return ResourceKey::folder(resource.folderId);
  return std::nullopt;
}

// The dead properties of what the answer lists: its members' in one query, its own in another.
PropertiesByResource deadPropertiesOf(DavRequest& request, const Resource& resource, bool members) {
  DeadProperties properties(request.database);
  PropertiesByResource found;
  if (members && resource.isPlace()) {
    found = properties.inPlace(request.account, resource.category->key,
                               resource.kind == Kind::Folder ? resource.folderId : 0);
  } else if (members && resource.kind == Kind::SharedOwner) {
    found = properties.ofShared(resource.category->key, resource.owner);
  }
  if (const auto key = keyOf(resource)) {
    if (auto own = properties.of(*key); !own.empty()) found[*key] = std::move(own);
  }
  return found;
}

// The locks on or above the resource, and with its members those below it.
std::vector<StoredLock> locksOf(DavRequest& request, const Resource& resource, bool members,
                                LockClock now) {
  LockStore locks(request.database);
  std::vector<StoredLock> found = locks.locksCovering(resource.lockPath(), request.account, now);
  if (members) {
    auto below = locks.locksBelow(resource.lockPath(), request.account, now);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

bool asksFor(const PropfindRequest& asked, std::string_view local) {
  if (asked.kind != PropfindRequest::Kind::Prop)
    return asked.kind == PropfindRequest::Kind::AllProp;
  return std::ranges::any_of(
      asked.properties, [local](const XmlName& name) { return name.is(kDavNamespace, local); });
}

bool asksForDead(const PropfindRequest& asked) {
  if (asked.kind != PropfindRequest::Kind::Prop) return true;
  return std::ranges::any_of(asked.properties,
                             [](const XmlName& name) { return !LiveProperties::isLive(name); });
}

// One resource's part of the answer.
class ResponseWriter {
 public:
  ResponseWriter(MultistatusWriter& out, LiveProperties& live, const PropfindRequest& asked)
      : out_(out), live_(live), asked_(asked) {}

  void write(const Resource& resource, const ResourceFacts& facts,
             std::span<const DeadProperty> dead, std::span<const ActiveLock> locks) {
    out_.beginResponse(resource.path);
    switch (asked_.kind) {
      case PropfindRequest::Kind::PropName:
        writeNames(resource, facts, dead);
        break;
      case PropfindRequest::Kind::AllProp:
        writeAll(resource, facts, dead, locks);
        break;
      case PropfindRequest::Kind::Prop:
        writeAsked(resource, facts, dead, locks);
        break;
    }
    out_.endResponse();
  }

 private:
  void writeNames(const Resource& resource, const ResourceFacts& facts,
                  std::span<const DeadProperty> dead) {
    out_.beginPropstat();
    for (const XmlName& name : LiveProperties::names(resource, facts, false)) {
      out_.emptyProperty(name);
    }
    for (const DeadProperty& property : dead) out_.emptyProperty(property.name);
    out_.endPropstat(200);
  }

  void writeAll(const Resource& resource, const ResourceFacts& facts,
                std::span<const DeadProperty> dead, std::span<const ActiveLock> locks) {
    out_.beginPropstat();
    const std::vector<XmlName> names = LiveProperties::names(resource, facts, true);
    for (const XmlName& name : names) live_.write(out_, name, resource, facts, locks);
    for (const XmlName& name : asked_.include) {
      if (std::ranges::find(names, name) == names.end()) {
        live_.write(out_, name, resource, facts, locks);
      }
    }
    for (const DeadProperty& property : dead) {
      out_.fragmentProperty(property.name, property.value, property.lang);
    }
    out_.endPropstat(200);
  }

  void writeAsked(const Resource& resource, const ResourceFacts& facts,
                  std::span<const DeadProperty> dead, std::span<const ActiveLock> locks) {
    std::vector<PropertyStatus> missing;
    bool any = false;
    for (const XmlName& name : asked_.properties) {
      const bool live = LiveProperties::has(name, resource, facts);
      const auto deadOne = std::ranges::find(dead, name, &DeadProperty::name);
      if (!live && deadOne == dead.end()) {
        missing.push_back({name, 404});
        continue;
      }
      if (!any) out_.beginPropstat();
      any = true;
      if (live) {
        live_.write(out_, name, resource, facts, locks);
      } else {
        out_.fragmentProperty(name, deadOne->value, deadOne->lang);
      }
    }
    if (any) out_.endPropstat(200);
    out_.propertyStatuses(missing);
  }

  MultistatusWriter& out_;
  LiveProperties& live_;
  const PropfindRequest& asked_;
};

}  // namespace

http::Response propfind(DavRequest& request) {
  const Depth depth = depthOf(request);
  if (depth == Depth::Infinity) return errorAnswer(request, 403, "propfind-finite-depth");
  const PropfindRequest asked = parsePropfind(request.body);
  const Resolution found = resolve(request.database, request.account, request.path);
  if (!found.resource.exists()) return plainAnswer(request, 404, "Not found.\n");
  const bool members = depth == Depth::One && found.resource.collection();
  std::vector<Resource> listed;
  listed.push_back(found.resource);
  if (members) {
    auto children = childrenOf(request.database, request.account, found.resource);
    listed.insert(listed.end(), std::make_move_iterator(children.begin()),
                  std::make_move_iterator(children.end()));
  }
  const PropertiesByResource dead = asksForDead(asked)
                                        ? deadPropertiesOf(request, found.resource, members)
                                        : PropertiesByResource{};
  const LockClock now = lockNow();
  const std::vector<StoredLock> locks = asksFor(asked, "lockdiscovery")
                                            ? locksOf(request, found.resource, members, now)
                                            : std::vector<StoredLock>{};

  Quota quota(request.database, request.account, request.services.filesFolder,
              request.services.module.config().freeSpaceReserve);
  LiveProperties live(quota);
  MultistatusWriter out(request.mount);
  out.reserve(listed.size() * 512);  // about what one entry's allprop takes
  ResponseWriter writer(out, live, asked);
  std::vector<ActiveLock> covering;
  FactsReader facts(request.services.filesFolder);
  for (const Resource& resource : listed) {
    covering.clear();
    const std::string path = locks.empty() ? std::string() : resource.lockPath();
    for (const StoredLock& lock : locks) {
      if (covers(lock, path)) covering.push_back(activeLock(lock, now));
    }
    const auto key = keyOf(resource);
    const auto properties = key ? dead.find(*key) : dead.end();
    writer.write(resource, facts.of(resource),
                 properties == dead.end() ? std::span<const DeadProperty>{}
                                          : std::span<const DeadProperty>(properties->second),
                 covering);
  }
  return multistatusAnswer(request, out.finish());
}

}  // namespace dav
