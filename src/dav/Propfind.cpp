// PROPFIND: Depth 0 and 1 (infinity is refused, as RFC 4918 lets a server), in one pass over
// the resource and, for Depth 1, its members as Tree.h lists them: the listing, the dead
// properties and the locks are read once each for the whole answer, whatever its size.
#include "Headers.h"
#include "LiveProperties.h"
#include "Methods.h"
#include "RequestBodies.h"
#include "Tree.h"

#include <algorithm>
#include <set>

namespace dav {

namespace {

Depth depthOf(const DavRequest& request) {
  const std::string_view value = request.headerValue("Depth");
  return value.empty() ? Depth::Infinity : parseDepth(value);
}

// One resource's part of the answer.
class ResponseWriter {
 public:
  ResponseWriter(MultistatusWriter& out, LiveProperties& live, const PropfindRequest& asked)
      : out_(out), live_(live), asked_(asked) {}

  void write(const Resource& resource, const ResourceFacts& facts) {
    out_.beginResponse(resource.path);
    switch (asked_.kind) {
      case PropfindRequest::Kind::PropName:
        writeNames(resource, facts);
        break;
      case PropfindRequest::Kind::AllProp:
        writeAll(resource, facts);
        break;
      case PropfindRequest::Kind::Prop:
        writeAsked(resource, facts);
        break;
    }
    out_.endResponse();
  }

 private:
  void writeNames(const Resource& resource, const ResourceFacts& facts) {
    out_.beginPropstat();
    for (const XmlName& name : LiveProperties::names(resource, facts, false)) {
      out_.emptyProperty(name);
    }
    out_.endPropstat(200);
  }

  void writeAll(const Resource& resource, const ResourceFacts& facts) {
    out_.beginPropstat();
    std::vector<XmlName> names = LiveProperties::names(resource, facts, true);
    for (const XmlName& name : names) live_.write(out_, name, resource, facts, {});
    for (const XmlName& name : asked_.include) {
      if (std::ranges::find(names, name) == names.end()) {
        live_.write(out_, name, resource, facts, {});
      }
    }
    out_.endPropstat(200);
  }

  void writeAsked(const Resource& resource, const ResourceFacts& facts) {
    const std::vector<XmlName> has = LiveProperties::names(resource, facts, false);
    std::vector<PropertyStatus> missing;
    bool any = false;
    for (const XmlName& name : asked_.properties) {
      if (std::ranges::find(has, name) == has.end()) {
        missing.push_back({name, 404});
        continue;
      }
      if (!any) out_.beginPropstat();
      any = true;
      live_.write(out_, name, resource, facts, {});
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
  if (depthOf(request) == Depth::Infinity) {
    return errorAnswer(request, 403, "propfind-finite-depth");
  }
  const PropfindRequest asked = parsePropfind(request.body);
  const Resolution found = resolve(request.database, request.account, request.path);
  if (!found.resource.exists()) return plainAnswer(request, 404, "Not found.\n");
  std::vector<Resource> listed;
  listed.push_back(found.resource);
  if (depthOf(request) == Depth::One && found.resource.collection()) {
    auto members = childrenOf(request.database, request.account, found.resource);
    listed.insert(listed.end(), std::make_move_iterator(members.begin()),
                  std::make_move_iterator(members.end()));
  }
  Quota quota(request.database, request.account, request.services.filesFolder,
              request.services.module.config().freeSpaceReserve);
  LiveProperties live(quota);
  MultistatusWriter out(request.mount);
  ResponseWriter writer(out, live, asked);
  for (const Resource& resource : listed) {
    writer.write(resource, factsOf(request.services.filesFolder, resource));
  }
  return multistatusAnswer(request, out.finish());
}

}  // namespace dav
