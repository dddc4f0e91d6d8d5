// A quick reading of the plain JSON that the browser runtime writes, for the requests every
// open page sends each second: texts of printable ASCII without escapes, whole numbers of at
// most 18 digits, true, false and null, in objects and lists nested at most kMaxDepth deep.
// It drives a handler of nlohmann's
// SAX interface as nlohmann's own parser would, and gives up on anything else (a text in
// another script, an escape, a fraction, a mistake), which the caller then reads again with
// nlohmann's parser: that one judges every other body and words every error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

template <class Sax>
class PlainJson {
 public:
  PlainJson(std::string_view text, Sax& sax) : text_(text), sax_(sax) {}

  // True when the whole text was plain JSON and went to the handler; false when it gave up,
  // having told the handler some of it, or the handler stopped it.
  bool read() {
    skipSpace();
    if (!value()) return false;
    skipSpace();
    return at_ == text_.size();
  }

 private:
  // Of at most 18 digits, every number fits either integer type.
  static constexpr std::size_t kMaxDigits = 18;
  // It recurses once for each level; deeper texts are left to nlohmann's parser, which does not.
  static constexpr int kMaxDepth = 32;
  // What nlohmann's parser tells of the size of an object or list of a text.
  static constexpr auto kUnknownSize = static_cast<std::size_t>(-1);

  bool value() {
    if (at_ == text_.size()) return false;
    switch (text_[at_]) {
      case '{':
      case '[':
        return nested();
      case '"':
        return text(scratch_) && sax_.string(scratch_);
      case 't':
        return word("true") && sax_.boolean(true);
      case 'f':
        return word("false") && sax_.boolean(false);
      case 'n':
        return word("null") && sax_.null();
      default:
        return number();
    }
  }

  bool nested() {
    if (depth_ == kMaxDepth) return false;
    ++depth_;
    const bool whole = text_[at_] == '{' ? object() : list();
    --depth_;
    return whole;
  }

  bool object() {
    ++at_;
    if (!sax_.start_object(kUnknownSize)) return false;
    skipSpace();
    if (next('}')) return sax_.end_object();
    do {
      skipSpace();
      if (!peek('"') || !text(scratch_) || !sax_.key(scratch_)) return false;
      skipSpace();
      if (!next(':')) return false;
      skipSpace();
      if (!value()) return false;
      skipSpace();
    } while (next(','));
    return next('}') && sax_.end_object();
  }

  bool list() {
    ++at_;
    if (!sax_.start_array(kUnknownSize)) return false;
    skipSpace();
    if (next(']')) return sax_.end_array();
    do {
      skipSpace();
      if (!value()) return false;
      skipSpace();
    } while (next(','));
    return next(']') && sax_.end_array();
  }

  bool text(std::string& out) {
    const std::size_t start = ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        out.assign(text_.substr(start, at_++ - start));
        return true;
      }
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
      ++at_;
    }
    return false;
  }

  bool number() {
    const bool negative = next('-');
    const std::size_t start = at_;
    std::uint64_t magnitude = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
    }
    const std::size_t digits = at_ - start;
    if (digits == 0 || digits > kMaxDigits || (digits > 1 && text_[start] == '0')) return false;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
      return false;
    }
    return negative ? sax_.number_integer(-static_cast<std::int64_t>(magnitude))
                    : sax_.number_unsigned(magnitude);
  }

  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool next(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
  Sax& sax_;
  std::string scratch_;  // the text or name being read
};

}  // namespace ui
