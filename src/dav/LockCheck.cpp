/*
 * Decides whether a request's If header holds and which locks still stand in the way of its
 * writes. evaluate() hands evaluateIf a RequestState, which maps resource tags to paths and looks
 * up their locks; lacking() then weighs the resulting tokens against the locks on each path
 * written. Both read locks through covering(), whose cache lasts as long as the LockCheck, so a
 * lock taken or released meanwhile goes unnoticed for paths already asked about.
 */
#include "LockCheck.h"

#include "store/CaseFold.h"

#include <algorithm>

namespace dav {
namespace {

// The state evaluateIf asks for, read through the check's cache of covering locks.
class RequestState : public IfResourceState {
 public:
  using Covering = std::function<const std::vector<StoredLock>&(const std::string&)>;

  // Holds references to the first three arguments, so it must not outlive the evaluate() call that
  // makes it.
  RequestState(const std::string& requestPath, const TagPath& tagPath,
               const EntityTagOf& entityTagOf, Covering covering)
      : requestPath_(requestPath),
        tagPath_(tagPath),
        entityTagOf_(entityTagOf),
        covering_(std::move(covering)) {}

  std::string entityTag(const std::optional<std::string>& tag) const override {
    const auto path = pathOf(tag);
    return path ? entityTagOf_(*path) : std::string();
  }

  bool hasLockToken(const std::optional<std::string>& tag, std::string_view token) const override {
    const auto path = pathOf(tag);
    if (!path) return false;
    const auto& locks = covering_(*path);
    return std::any_of(locks.begin(), locks.end(),
                       [&](const StoredLock& lock) { return lock.token == token; });
  }

 private:
  std::optional<std::string> pathOf(const std::optional<std::string>& tag) const {
    if (!tag) return requestPath_;
    return tagPath_ ? tagPath_(*tag) : std::nullopt;
  }

  const std::string& requestPath_;
  const TagPath& tagPath_;
  const EntityTagOf& entityTagOf_;
  Covering covering_;
};

}  // namespace

// "a/b/c" gives "a/b"; "a" has no slash and gives "".
std::string parentPath(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// The reference stays valid while further paths are added, because std::map does not move its
// elements.
const std::vector<StoredLock>& LockCheck::covering(const std::string& path) {
  auto found = covering_.find(path);
  if (found == covering_.end()) {
    found = covering_.emplace(path, locks_.locksCovering(path, account_, now_)).first;
  }
  return found->second;
}

IfVerdict LockCheck::evaluate(const std::optional<IfHeader>& header, const std::string& requestPath,
                              const TagPath& tagPath, const EntityTagOf& entityTagOf) {
  if (!header) return {};
  // The lambda spells out its return type because it would otherwise return a copy, leaving the
  // reference bound to a temporary.
  const RequestState state(
      requestPath, tagPath, entityTagOf,
      [this](const std::string& path) -> const std::vector<StoredLock>& { return covering(path); });
  auto outcome = evaluateIf(*header, state);
  return {.holds = outcome.satisfied, .tokens = std::move(outcome.submittedTokens)};
}

std::vector<std::string> LockCheck::lacking(std::span<const LockedWrite> writes,
                                            std::span<const std::string> tokens) {
  std::vector<std::string> guarded;
  for (const auto& write : writes) {
    guarded.push_back(write.path);
    if (write.membership && !write.path.empty()) guarded.push_back(parentPath(write.path));
    if (write.members) {
      // Only the root is kept; the loop below looks it up through covering(), so a lock below is
      // judged together with the others on that same resource.
      for (const auto& lock : locks_.locksBelow(write.path, account_, now_))
        guarded.push_back(lock.root);
    }
  }
  auto answered = [&](const StoredLock& lock) {
    return std::find(tokens.begin(), tokens.end(), lock.token) != tokens.end() &&
           store::compareCaseFolded(lock.account, account_) == 0;
  };
  std::vector<std::string> roots;
  for (const auto& path : guarded) {
    const auto& locks = covering(path);
    if (std::any_of(locks.begin(), locks.end(), answered)) continue;
    for (const auto& lock : locks) roots.push_back(lock.root);
  }
  // One lock can guard several paths: a depth-infinity lock on "a" covers both "a/b" and its
  // parent "a", and is found twice. Sorting first makes equal roots adjacent, as std::unique
  // needs.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

}  // namespace dav
