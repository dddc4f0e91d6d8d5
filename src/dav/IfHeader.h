// The If request header (RFC 4918 section 10.4): its grammar read into lists of conditions, and
// their evaluation against the state of the resources they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

struct IfCondition {
  enum class Kind { StateToken, EntityTag };
  Kind kind = Kind::StateToken;
  bool negated = false;  // "Not"
  // A state token without its angle brackets ("urn:uuid:...", "DAV:no-lock"), or an entity tag
  // as written, quotes and weakness included ("\"x\"", "W/\"x\"").
  std::string value;
};

// True when every condition holds.
struct IfList {
  std::vector<IfCondition> conditions;
};

// The lists that apply to one resource: the one a resource tag names (an absolute URI or an
// absolute path, as written inside its angle brackets), or without a tag the request's own.
struct IfGroup {
  std::optional<std::string> resourceTag;
  std::vector<IfList> lists;
};

// An untagged header is one group without a tag; a tagged header one group for each tag, in
// order (a tag written twice gives two groups).
struct IfHeader {
  std::vector<IfGroup> groups;
};

// Reads the whole value: untagged lists ("(<token> [\"etag\"]) (Not <DAV:no-lock>)") or tagged
// ones ("<http://host/dav/a> (<token>)"), never both. The headers of several If lines may be
// joined with a space first. Throws RequestError (400) saying what was wrong and where.
IfHeader parseIf(std::string_view value);

// What the evaluation asks of the resources a header names; a resource is `tag` as the header
// wrote it, or the request's own for none (the server maps a tag with parseDestination; a tag it
// cannot map names a resource with no state at all).
class IfResourceState {
 public:
  virtual ~IfResourceState() = default;
  // The resource's entity tag as its ETag header gives it; empty when it has none or does not
  // exist.
  virtual std::string entityTag(const std::optional<std::string>& tag) const = 0;
  // Whether `token` is the token of a lock whose scope holds the resource.
  virtual bool hasLockToken(const std::optional<std::string>& tag,
                            std::string_view token) const = 0;
};

struct IfOutcome {
  // At least one list holds: the request may go on. When false it fails with 412.
  bool satisfied = false;
  // When satisfied, every state token the header names (under Not too), once each, in order:
  // the lock tokens the request submits (RFC 4918 10.4.1: what counts is that the token appears
  // and the header holds). Empty when not satisfied.
  std::vector<std::string> submittedTokens;
};

// Evaluates every list. An entity-tag condition matches by weak comparison (the opaque tags
// equal, "W/" aside); a state token by exact equality through hasLockToken.
IfOutcome evaluateIf(const IfHeader& header, const IfResourceState& state);

}  // namespace dav
