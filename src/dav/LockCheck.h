// Whether a request may go on as far as locks and its If header go (RFC 4918 sections 7, 9 and
// 10.4): first whether the If header holds (else 412 Precondition Failed), then, for what the
// request writes, which locks lack a token the request submitted (then 423 Locked with the
// `lock-token-submitted` precondition naming their roots).
//
//   LockCheck check(locks, account, now);
//   auto verdict = check.evaluate(ifHeader, requestPath, tagPath, entityTagOf);
//   if (!verdict.holds) -> 412
//   auto lacking = check.lacking({{.path = requestPath, .membership = true}}, verdict.tokens);
//   if (!lacking.empty()) -> 423 with `lacking`, the roots of the locks
//
// Paths are LockStore's. A token counts as submitted only for the account that took its lock.
#pragma once

#include "IfHeader.h"
#include "LockStore.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

// The path of an If header's resource tag (an absolute URI or path, as parseDestination reads
// it), or none for a tag that names nothing of this server's mount.
using TagPath = std::function<std::optional<std::string>(std::string_view tag)>;
// The entity tag of a path as its ETag header would give it; empty when it has none or is not
// there.
using EntityTagOf = std::function<std::string(const std::string& path)>;

struct IfVerdict {
  // No If header, or one that holds.
  bool holds = true;
  // The state tokens the header names when it holds, in order (evaluateIf's submittedTokens).
  std::vector<std::string> tokens;
};

// One thing a request changes, for the locks that guard it.
struct LockedWrite {
  std::string path;
  // What lies below `path` changes too (DELETE or MOVE of a collection): every lock rooted
  // below it counts.
  bool members = false;
  // `path` comes into or goes out of its collection (PUT of a new resource, MKCOL, DELETE,
  // MOVE's source and destination, COPY's destination, LOCK of an unmapped name): a lock on the
  // collection itself counts, of depth 0 too, since a write lock on a collection guards who its
  // members are (RFC 4918 7.4).
  bool membership = false;
};

class LockCheck {
 public:
  LockCheck(LockStore& locks, std::string account, LockClock now)
      : locks_(locks), account_(std::move(account)), now_(now) {}

  // Evaluates the If header (none: holds, submitting nothing). An untagged list applies to
  // `requestPath`, a tagged one to its tag's path; a tag `tagPath` cannot map has no entity tag
  // and no lock. A state token holds for a resource when it is the token of a lock covering it
  // that the account sees (LockStore.h: another's lock below 我的文件 lies on another resource),
  // whoever took that lock.
  IfVerdict evaluate(const std::optional<IfHeader>& header, const std::string& requestPath,
                     const TagPath& tagPath, const EntityTagOf& entityTagOf);

  // The roots of the locks that guard `writes` and are not answered by `tokens`, in order, each
  // once; empty when the request may write. The locks guarding one resource are answered when the
  // token of one of them is among `tokens` and was taken by the account: one lock is exclusive and
  // alone, or several are shared and any holder may write. The resources are each write's path,
  // its collection for `membership`, and for `members` each root of a lock below it.
  std::vector<std::string> lacking(std::span<const LockedWrite> writes,
                                   std::span<const std::string> tokens);

 private:
  const std::vector<StoredLock>& covering(const std::string& path);

  LockStore& locks_;
  std::string account_;
  LockClock now_;
  std::map<std::string, std::vector<StoredLock>> covering_;  // by path as asked
};

// The path of the collection that holds `path`; "" (the mount) for a top folder and the mount.
std::string parentPath(std::string_view path);

}  // namespace dav
