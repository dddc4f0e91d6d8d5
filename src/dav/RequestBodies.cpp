/*
 * Turns the XML bodies of three WebDAV requests into plain structs, or throws RequestError when a
 * body does not fit. Each parser first settles what an empty body means for its method, then has
 * parseRoot read the XML and check the root, and then looks up the children it needs by their DAV:
 * names. The element tree is freed when the parser returns, so no pointer into it may end up in a
 * result.
 */
#include "RequestBodies.h"

#include "RequestError.h"
#include "XmlFragment.h"

namespace dav {
namespace {

// A body of nothing but white space is no body: some clients send a line end alone.
bool isEmptyBody(std::string_view body) {
  return body.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Never returns, which is why the parsers can use a pointer right after the check that refuses a
// null one.
[[noreturn]] void refuse(const std::string& why) {
  throw RequestError(400, why);
}

// Namespace and local name must both match: a propfind root outside DAV: is refused with 400 just
// as a wrong name is.
std::unique_ptr<XmlElement> parseRoot(std::string_view body, const XmlLimits& limits,
                                      std::string_view rootName) {
  std::unique_ptr<XmlElement> root = parseXml(body, limits);
  if (!root->name.is(kDavNamespace, rootName)) {
    refuse("the body's root element is " + describe(root->name) + ", not {DAV:}" +
           std::string(rootName));
  }
  return root;
}

std::vector<XmlName> namesIn(const XmlElement& element) {
  std::vector<XmlName> names;
  for (const XmlElement* child : element.elements()) names.push_back(child->name);
  return names;
}

}  // namespace

PropfindRequest parsePropfind(std::string_view body, const XmlLimits& limits) {
  PropfindRequest request;
  if (isEmptyBody(body)) return request;
  const std::unique_ptr<XmlElement> root = parseRoot(body, limits, "propfind");
  const XmlElement* allprop = root->find(davName("allprop"));
  const XmlElement* propname = root->find(davName("propname"));
  const XmlElement* prop = root->find(davName("prop"));
  // Each comparison counts as 0 or 1, so the sum says how many of the three are present: allprop
  // beside prop gives 2 and an empty propfind gives 0, and both are refused.
  if ((allprop != nullptr) + (propname != nullptr) + (prop != nullptr) != 1) {
    refuse("{DAV:}propfind must hold exactly one of {DAV:}allprop, {DAV:}propname and {DAV:}prop");
  }
  // Looked at only after the count, so include beside prop passes the check above and is refused
  // here.
  if (const XmlElement* include = root->find(davName("include"))) {
    if (!allprop) refuse("{DAV:}include goes only with {DAV:}allprop");
    request.include = namesIn(*include);
  }
  // When neither of the next two applies, the element was allprop, and the default kind already
  // says so.
  if (propname) request.kind = PropfindRequest::Kind::PropName;
  if (prop) {
    request.kind = PropfindRequest::Kind::Prop;
    request.properties = namesIn(*prop);
  }
  return request;
}

std::vector<PropertyUpdate> parseProppatch(std::string_view body, const XmlLimits& limits) {
  if (isEmptyBody(body)) refuse("PROPPATCH needs a {DAV:}propertyupdate body");
  const std::unique_ptr<XmlElement> root = parseRoot(body, limits, "propertyupdate");
  std::vector<PropertyUpdate> updates;
  // Bytes of the values kept so far, so that the cap holds for the body as a whole: with a cap of
  // 100 and a first value of 60 bytes, the second may take 40. The subtraction below is unsigned
  // and relies on contentFragment returning no more than it was allowed.
  std::size_t kept = 0;
  for (const XmlElement* instruction : root->elements()) {
    const bool set = instruction->name.is(kDavNamespace, "set");
    if (!set && !instruction->name.is(kDavNamespace, "remove")) continue;
    const XmlElement* prop = instruction->find(davName("prop"));
    if (!prop) refuse("{DAV:}" + instruction->name.local + " holds no {DAV:}prop");
    for (const XmlElement* property : prop->elements()) {
      // The reference is used only within this round, since the next emplace_back may move the
      // vector's elements.
      PropertyUpdate& update = updates.emplace_back();
      update.action = set ? PropertyUpdate::Action::Set : PropertyUpdate::Action::Remove;
      update.name = property->name;
      if (set) {
        update.value = contentFragment(*property, limits.maxKeptBytes - kept);
        update.lang = property->lang;
        kept += update.value.size();
      }
    }
  }
  // An empty prop element adds nothing, so even a body whose instructions are all in order can end
  // here.
  if (updates.empty()) refuse("{DAV:}propertyupdate names no property to set or remove");
  return updates;
}

std::optional<LockRequest> parseLock(std::string_view body, const XmlLimits& limits) {
  if (isEmptyBody(body)) return std::nullopt;
  const std::unique_ptr<XmlElement> root = parseRoot(body, limits, "lockinfo");
  LockRequest request;
  const XmlElement* scope = root->find(davName("lockscope"));
  if (!scope) refuse("{DAV:}lockinfo holds no {DAV:}lockscope");
  const bool exclusive = scope->find(davName("exclusive")) != nullptr;
  const bool shared = scope->find(davName("shared")) != nullptr;
  // Equal means both or neither, and in either case there is no single scope to take.
  if (exclusive == shared) {
    refuse("{DAV:}lockscope must hold one of {DAV:}exclusive and {DAV:}shared");
  }
  request.scope = exclusive ? LockScope::Exclusive : LockScope::Shared;
  const XmlElement* type = root->find(davName("locktype"));
  if (!type) refuse("{DAV:}lockinfo holds no {DAV:}locktype");
  if (!type->find(davName("write"))) {
    refuse("{DAV:}locktype must be {DAV:}write, the only lock type there is");
  }
  if (const XmlElement* owner = root->find(davName("owner"))) {
    request.owner = contentFragment(*owner, limits.maxKeptBytes);
  }
  return request;
}

}  // namespace dav
