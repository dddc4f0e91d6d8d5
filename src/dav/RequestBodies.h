// The bodies of PROPFIND, PROPPATCH and LOCK, read into what the requests ask. Each reads with
// parseXml (so its limits and refusals hold) and throws RequestError: 413 for a body past the
// byte cap or XML values past `maxKeptBytes`, 400 for anything else, saying what was wrong.
// Elements the requests do not define are passed over, as RFC 4918 asks of a server, unless they
// stand where a defined one must.
#pragma once

#include "Lock.h"
#include "XmlName.h"
#include "XmlReader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

struct PropfindRequest {
  enum class Kind {
    AllProp,   // every dead property and the live ones RFC 4918 lists, plus `include`
    PropName,  // the names of every property, no values
    Prop,      // the properties `properties` names
  };
  Kind kind = Kind::AllProp;
  std::vector<XmlName> properties;  // for Prop, in the body's order
  std::vector<XmlName> include;     // for AllProp: live properties asked for besides
};

// An empty body asks for all properties (allprop). Otherwise the root must be DAV:propfind
// holding exactly one of DAV:allprop (with an optional DAV:include), DAV:propname or DAV:prop.
PropfindRequest parsePropfind(std::string_view body, const XmlLimits& limits = {});

struct PropertyUpdate {
  enum class Action { Set, Remove };
  Action action = Action::Set;
  XmlName name;
  // For Set: the property's content as contentFragment keeps it (text, elements or both; empty
  // for an empty element), and the xml:lang in scope at the property element (empty when none).
  std::string value;
  std::string lang;
};

// The root must be DAV:propertyupdate holding DAV:set and DAV:remove elements, each with one
// DAV:prop; answers every property they name in document order, the order in which RFC 4918
// has them applied. At least one property must be named.
std::vector<PropertyUpdate> parseProppatch(std::string_view body, const XmlLimits& limits = {});

struct LockRequest {
  LockScope scope = LockScope::Exclusive;
  std::string owner;  // the DAV:owner's content as contentFragment keeps it; empty when none
};

// Nothing for an empty body: the LOCK refreshes a lock the If header names. Otherwise the root
// must be DAV:lockinfo with DAV:lockscope (DAV:exclusive or DAV:shared) and DAV:locktype
// (DAV:write, the only type there is), and optionally DAV:owner.
std::optional<LockRequest> parseLock(std::string_view body, const XmlLimits& limits = {});

}  // namespace dav
