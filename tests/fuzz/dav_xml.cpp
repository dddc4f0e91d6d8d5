// Fuzzes the WebDAV door's readers of outside bytes: the whole input as a PROPFIND, PROPPATCH
// and LOCK body, and as an If header. What they keep must write back as well-formed XML that
// reads as the same again, and a header they accept must read the same when written out again.
#include "FuzzSupport.h"

#include "dav/IfHeader.h"
#include "dav/Multistatus.h"
#include "dav/RequestBodies.h"
#include "dav/RequestError.h"
#include "dav/XmlFragment.h"

#include <string>

using fuzz::require;

namespace {

constexpr std::string_view kMount = "/dav";

// Reads `fragment` back inside an element that declares nothing: the same fragment comes out.
void requireStable(const std::string& fragment) {
  std::unique_ptr<dav::XmlElement> root;
  try {
    root = dav::parseXml("<p>" + fragment + "</p>");
  } catch (const dav::RequestError&) {
    require(false, "a kept fragment is well-formed XML on its own");
  }
  require(dav::contentFragment(*root) == fragment, "a kept fragment reads back as itself");
}

void checkBodies(std::string_view body) {
  dav::MultistatusWriter writer(kMount);
  writer.beginResponse({{"a"}, false});
  try {
    const dav::PropfindRequest propfind = dav::parsePropfind(body);
    writer.beginPropstat();
    for (const dav::XmlName& name : propfind.properties) writer.emptyProperty(name);
    for (const dav::XmlName& name : propfind.include) writer.textProperty(name, name.local);
    writer.endPropstat(404);
  } catch (const dav::RequestError& e) {
    require(e.status() == 400 || e.status() == 413, "a refused body answers 400 or 413");
  }
  try {
    const std::vector<dav::PropertyUpdate> updates = dav::parseProppatch(body);
    require(!updates.empty(), "a PROPPATCH names a property");
    writer.beginPropstat();
    for (const dav::PropertyUpdate& update : updates) {
      requireStable(update.value);
      writer.fragmentProperty(update.name, update.value, update.lang);
    }
    writer.endPropstat(200);
  } catch (const dav::RequestError& e) {
    require(e.status() == 400 || e.status() == 413, "a refused body answers 400 or 413");
  }
  try {
    if (const std::optional<dav::LockRequest> lock = dav::parseLock(body)) {
      requireStable(lock->owner);
      writer.beginPropstat();
      writer.lockDiscovery(std::vector<dav::ActiveLock>{{.owner = lock->owner, .token = "urn:x"}});
      writer.endPropstat(200);
    }
  } catch (const dav::RequestError& e) {
    require(e.status() == 400 || e.status() == 413, "a refused body answers 400 or 413");
  }
  writer.endResponse();
  try {
    dav::parseXml(writer.finish());
  } catch (const dav::RequestError&) {
    require(false, "a multistatus of what the bodies kept is well-formed XML");
  }
}

std::string written(const dav::IfHeader& header) {
  std::string out;
  for (const dav::IfGroup& group : header.groups) {
    if (group.resourceTag) out += "<" + *group.resourceTag + "> ";
    for (const dav::IfList& list : group.lists) {
      out += '(';
      for (const dav::IfCondition& c : list.conditions) {
        if (c.negated) out += "Not ";
        const bool token = c.kind == dav::IfCondition::Kind::StateToken;
        out += (token ? "<" : "[") + c.value + (token ? "> " : "] ");
      }
      out += ") ";
    }
  }
  return out;
}

class NoState : public dav::IfResourceState {
 public:
  std::string entityTag(const std::optional<std::string>& tag) const override {
    return tag ? "" : "\"e\"";
  }
  bool hasLockToken(const std::optional<std::string>&, std::string_view token) const override {
    return token == "urn:held";
  }
};

void checkIf(std::string_view value) {
  dav::IfHeader header;
  try {
    header = dav::parseIf(value);
  } catch (const dav::RequestError& e) {
    require(e.status() == 400, "a malformed If header answers 400");
    return;
  }
  require(!header.groups.empty(), "an If header holds a list");
  const std::string again = written(header);
  try {
    require(written(dav::parseIf(again)) == again, "an If header reads the same written out");
  } catch (const dav::RequestError&) {
    require(false, "an If header written out reads again");
  }
  const dav::IfOutcome outcome = dav::evaluateIf(header, NoState());
  require(outcome.satisfied || outcome.submittedTokens.empty(),
          "a header that fails submits no token");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::bytesOf(data, size);
  checkBodies(input);
  checkIf(input);
  return 0;
}
