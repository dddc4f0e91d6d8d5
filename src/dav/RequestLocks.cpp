/*
 * Decides whether a request's If header holds and whether it supplies the tokens its writes need,
 * and builds the refusal if not. The constructor fixes the time and parses the header; the first
 * call that needs the verdict evaluates it, and later calls reuse it. Two callbacks serve the
 * evaluation: one maps a tag in the header to a lock path, the other maps a lock path to an entity
 * tag.
 */
#include "RequestLocks.h"

#include "LiveProperties.h"
#include "RequestError.h"
#include "Tree.h"

namespace dav {

namespace {

// Every If line of the request, joined as one header.
std::optional<IfHeader> ifHeaderOf(const http::RequestHeader& header) {
  std::string joined;
  auto [from, to] = header.equal_range("If");
  for (auto line = from; line != to; ++line) {
    if (!joined.empty()) joined += ' ';
    joined += http::toStd(line->value());
  }
  // Tests the range and not the joined text: an If line with an empty value still goes to parseIf,
  // while no line at all means no header.
  if (from == to) return std::nullopt;
  return parseIf(joined);
}

}  // namespace

LockClock lockClockOf(const DavRequest& request) {
  return std::chrono::floor<std::chrono::seconds>(request.services.module.now());
}

// Members are initialised in the order the class declares them, and check_ needs now_ and store_
// before it.
RequestLocks::RequestLocks(DavRequest& request)
    : request_(request),
      now_(lockClockOf(request)),
      store_(request.database),
      check_(store_, request.account, now_),
      header_(ifHeaderOf(request.header)) {}

const IfVerdict& RequestLocks::verdict() {
  if (verdict_) return *verdict_;
  const TagPath tagPath = [this](std::string_view tag) -> std::optional<std::string> {
    try {
      return lockPath(parseDestination(tag, request_.origin(), request_.mount));
    } catch (const RequestError&) {
      return std::nullopt;  // another server's resource, or none: no state at all
    }
  };
  const EntityTagOf entityTag = [this](const std::string& path) {
    const Resolution found = resolve(request_.database, request_.account, davPathOf(path));
    return entityTagOf(request_.services.filesFolder, found.resource);
  };
  verdict_ = check_.evaluate(header_, lockPath(request_.path), tagPath, entityTag);
  return *verdict_;
}

std::optional<http::Response> RequestLocks::ifRefusal() {
  if (verdict().holds) return std::nullopt;
  return plainAnswer(request_, 412, "The If header's conditions do not hold.\n");
}

std::optional<http::Response> RequestLocks::refusal(std::span<const LockedWrite> writes) {
  // The If header goes first, so a request that fails its conditions and also lacks a token gets
  // 412, not 423.
  if (auto refused = ifRefusal()) return refused;
  const auto roots = check_.lacking(writes, verdict().tokens);
  if (roots.empty()) return std::nullopt;
  std::vector<DavPath> paths;
  paths.reserve(roots.size());
  for (const auto& root : roots) paths.push_back(davPathOf(root));
  return errorAnswer(request_, 423, "lock-token-submitted", paths);
}

}  // namespace dav
