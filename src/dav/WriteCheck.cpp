/*
 * Decides whether a write may go ahead by joining three things: the request's If header, the tree
 * that its tags resolve in, and the lock store. The If header is judged first, and the tokens that
 * its evaluation yields are then held against the locks guarding the intended writes. So a failed
 * condition answers 412 even when a lock would also have refused the write with 423.
 */
#include "WriteCheck.h"

#include "LiveProperties.h"
#include "RequestError.h"
#include "Tree.h"

#include <chrono>

namespace dav {

// Cut to whole seconds, so two calls within one second give the same time.
LockClock lockNow() {
  return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

namespace {

// Every If line of the request, joined with a space as parseIf takes several.
std::string ifLines(const http::RequestHeader& header) {
  // Two lines "(<a>)" and "(<b>)" become "(<a>) (<b>)".
  std::string joined;
  const auto [first, last] = header.equal_range("If");
  for (auto field = first; field != last; ++field) {
    if (!joined.empty()) joined += ' ';
    joined += http::toStd(field->value());
  }
  return joined;
}

}  // namespace

std::optional<http::Response> refusedWrite(DavRequest& request, const std::string& requestPath,
                                           std::span<const LockedWrite> writes) {
  // Stays empty when the header is absent or its value is empty; a malformed one throws from
  // parseIf, outside the catch below.
  std::optional<IfHeader> ifHeader;
  if (const std::string value = ifLines(request.header); !value.empty()) {
    ifHeader = parseIf(value);
  }
  LockStore locks(request.database);
  LockCheck check(locks, request.account, lockNow());
  const TagPath tagPath = [&request](std::string_view tag) -> std::optional<std::string> {
    // A tag that cannot be read as a destination or resolved gives no path instead of failing the
    // whole request.
    try {
      const DavPath path = parseDestination(tag, request.origin(), request.mount);
      return resolve(request.database, request.account, path).resource.lockPath();
    } catch (const RequestError&) {
      return std::nullopt;
    }
  };
  const EntityTagOf entityTag = [&request](const std::string& path) {
    const Resolution found = resolve(request.database, request.account, davPathOf(path));
    return entityTagOf(request.services.filesFolder, found.resource);
  };
  const IfVerdict verdict = check.evaluate(ifHeader, requestPath, tagPath, entityTag);
  if (!verdict.holds) return plainAnswer(request, 412, "The If header does not hold.\n");
  const std::vector<std::string> lacking = check.lacking(writes, verdict.tokens);
  if (lacking.empty()) return std::nullopt;
  std::vector<DavPath> roots;
  roots.reserve(lacking.size());
  // The locks' roots are stored as path strings, while the error body takes parsed paths.
  for (const std::string& root : lacking) roots.push_back(davPathOf(root));
  return errorAnswer(request, 423, "lock-token-submitted", roots);
}

void dropLocksAt(DavRequest& request, const std::string& path) {
  LockStore(request.database).removeAt(path, request.account);
}

}  // namespace dav
