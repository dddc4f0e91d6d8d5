/*
 * Parses an If header into groups of lists of conditions, then judges it against the state of the
 * resources. Parsing is by recursive descent: parse reads tags and lists, list reads conditions,
 * and condition reads a token or an entity tag, all moving one shared position forward. Evaluation
 * asks an IfResourceState about each condition it needs; one list whose conditions all hold
 * satisfies the whole header. Malformed text throws a 400 during parsing, so evaluateIf works on
 * lists that have at least one condition.
 */
#include "IfHeader.h"

#include "RequestError.h"

#include <algorithm>

namespace dav {
namespace {

// Reads one header value, once: the position is not reset. Each reading method starts with the
// position on its opening character and leaves it just past what it read. The text is only viewed,
// so it must outlive the parser.
class IfParser {
 public:
  explicit IfParser(std::string_view text) : text_(text) {}

  IfHeader parse() {
    IfHeader header;
    skipSpace();
    if (atEnd()) fail("the If header is empty");
    // The first character settles the form for the whole header: either every list stands under a
    // resource tag or none does.
    const bool tagged = peek() == '<';
    while (!atEnd()) {
      if (peek() == '<') {
        if (!tagged) fail("a resource tag follows untagged lists");
        IfGroup& group = header.groups.emplace_back();
        group.resourceTag = codedUrl("a resource tag", true);
        skipSpace();
        // Without this check a tag at the end, or two tags in a row, would leave a group with no
        // list.
        if (atEnd() || peek() != '(') fail("the resource tag is followed by no list");
        continue;
      }
      if (peek() != '(') fail("a list must begin with '('");
      // Happens only in the untagged form, where all lists share one group without a tag. In the
      // tagged form the first tag has already made a group.
      if (header.groups.empty()) header.groups.emplace_back();
      header.groups.back().lists.push_back(list());
      skipSpace();
    }
    return header;
  }

 private:
  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return text_[at_]; }

  [[noreturn]] void fail(const std::string& why) const {
    throw RequestError(400, "the If header \"" + std::string(text_) + "\" is malformed at byte " +
                                std::to_string(at_) + ": " + why);
  }

  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++at_;
  }

  IfList list() {
    ++at_;  // '('
    IfList result;
    skipSpace();
    while (!atEnd() && peek() != ')') {
      result.conditions.push_back(condition());
      skipSpace();
    }
    if (atEnd()) fail("a list is not closed by ')'");
    if (result.conditions.empty()) fail("a list holds no condition");
    ++at_;
    return result;
  }

  IfCondition condition() {
    IfCondition result;
    // The caller has checked that text remains, so the subtraction cannot wrap. No space is
    // required after the word: "Not<urn:x>" is a negated token.
    if (text_.size() - at_ >= 3 && (text_[at_] == 'N' || text_[at_] == 'n') &&
        (text_[at_ + 1] == 'O' || text_[at_ + 1] == 'o') &&
        (text_[at_ + 2] == 'T' || text_[at_ + 2] == 't')) {
      result.negated = true;
      at_ += 3;
      skipSpace();
    }
    if (atEnd()) fail("a condition is missing");
    if (peek() == '<') {
      result.value = codedUrl("a state token", false);
    } else if (peek() == '[') {
      result.kind = IfCondition::Kind::EntityTag;
      result.value = entityTag();
    } else {
      fail("a condition must be a state token in <> or an entity tag in []");
    }
    return result;
  }

  // "<absolute-URI>" (or an absolute path, for a resource tag), answered without its brackets.
  std::string codedUrl(const char* what, bool pathToo) {
    // The position stays on '<' until the URI is accepted, so a failure reports where the URL
    // begins.
    const std::size_t close = text_.find('>', at_);
    if (close == std::string_view::npos) fail(std::string(what) + " is not closed by '>'");
    const std::string_view uri = text_.substr(at_ + 1, close - at_ - 1);
    const std::size_t colon = uri.find(':');
    const bool absolute = colon != std::string_view::npos && colon > 0;
    const bool path = pathToo && uri.starts_with('/');
    // A '<' inside means an earlier bracket was left open: "<urn:a(<urn:b>" would otherwise be
    // read as one URI.
    if (uri.find_first_of(" \t<") != std::string_view::npos || !(absolute || path)) {
      fail(std::string(what) +
           (pathToo ? " must be an absolute URI or path" : " must be an absolute URI"));
    }
    at_ = close + 1;
    return std::string(uri);
  }

  // "[" [ "W/" ] quoted-string "]", answered as written inside the brackets. The tag is RFC
  // 2616's quoted string, as RFC 4918 has it ("I am an ETag" in its own examples), not RFC
  // 9110's narrower one.
  std::string entityTag() {
    ++at_;  // '['
    const std::size_t start = at_;
    if (text_.substr(at_, 2) == "W/") at_ += 2;
    if (atEnd() || peek() != '"') fail("an entity tag must be quoted");
    ++at_;
    while (!atEnd() && peek() != '"') {
      const auto c = static_cast<unsigned char>(peek());
      if ((c < 0x20 && c != '\t') || c == 0x7F) fail("an entity tag holds a control character");
      // Together with the next step this passes over the escaped character, so the inner quote in
      // "a\"b" does not end the tag. A backslash as the last byte moves the position one past the
      // end, which is why atEnd compares with >=.
      if (c == '\\') ++at_;  // a quoted pair
      ++at_;
    }
    if (atEnd()) fail("an entity tag's quotes are not closed");
    ++at_;
    if (atEnd() || peek() != ']') fail("an entity tag is not closed by ']'");
    // Taken before stepping over ']', so the value keeps its quotes and any W/ prefix but not the
    // brackets.
    std::string tag(text_.substr(start, at_ - start));
    ++at_;
    return tag;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Drops the weakness mark, so that W/"a" and "a" compare as equal.
std::string_view opaque(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

// Whether one condition is true for the resource its group names; `tag` is empty for untagged
// lists, and the state decides what that refers to.
bool holds(const IfCondition& condition, const std::optional<std::string>& tag,
           const IfResourceState& state) {
  bool matches = false;
  if (condition.kind == IfCondition::Kind::StateToken) {
    matches = state.hasLockToken(tag, condition.value);
  } else {
    const std::string current = state.entityTag(tag);
    // A resource with no entity tag matches none, so a plain condition fails on it and a negated
    // one holds.
    matches = !current.empty() && opaque(current) == opaque(condition.value);
  }
  // Inequality of the two flags applies the negation: a match holds unless negated, a mismatch
  // holds only when negated.
  return matches != condition.negated;
}

}  // namespace

IfHeader parseIf(std::string_view value) {
  return IfParser(value).parse();
}

IfOutcome evaluateIf(const IfHeader& header, const IfResourceState& state) {
  IfOutcome outcome;
  for (const IfGroup& group : header.groups) {
    for (const IfList& list : group.lists) {
      const bool all =
          std::all_of(list.conditions.begin(), list.conditions.end(),
                      [&](const IfCondition& c) { return holds(c, group.resourceTag, state); });
      outcome.satisfied = outcome.satisfied || all;
    }
  }
  // A header that is not satisfied submits no tokens.
  if (!outcome.satisfied) return outcome;
  // Tokens are gathered from every list, including lists that did not hold and negated conditions,
  // each once and in order of first appearance: (<urn:a>) (Not <urn:b> <urn:a>) gives urn:a,
  // urn:b.
  for (const IfGroup& group : header.groups) {
    for (const IfList& list : group.lists) {
      for (const IfCondition& c : list.conditions) {
        const bool seen = std::find(outcome.submittedTokens.begin(), outcome.submittedTokens.end(),
                                    c.value) != outcome.submittedTokens.end();
        if (c.kind == IfCondition::Kind::StateToken && !seen) {
          outcome.submittedTokens.push_back(c.value);
        }
      }
    }
  }
  return outcome;
}

}  // namespace dav
