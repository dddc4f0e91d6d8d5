// A text a component shows: a caption, a message, a title. One word in the component, since
// every session holds dozens of components and almost all of their texts are the design's.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace ui {

// Where the text is decides its cost. A text given as an array of const char (the design's
// literal, `setCaption("登录")`) is the shared copy that ui::interned keeps: the program has
// finitely many. Any other text (a std::string or a char pointer: a user name, the clock, a
// notice) is copied into a block of its own and freed with it, as interning values made at run
// time would grow without bound. The empty text holds nothing.
class Text {
 public:
  Text() = default;
  template <std::size_t N>
  Text(const char (&literal)[N]) : data_(sharedCopy(upToNul(literal, N))) {}
  // A writable array holds what the program put there while it ran.
  template <std::size_t N>
  Text(char (&buffer)[N]) : data_(ownCopy(upToNul(buffer, N))) {}
  template <class P>
  requires std::convertible_to<P, const char*> Text(P value)
      : data_(ownCopy(std::string_view(static_cast<const char*>(value)))) {}
  Text(const std::string& value) : data_(ownCopy(value)) {}
  // The design's text kept elsewhere than in a literal (a table of constants): shared like a
  // literal. Never for a value made at run time.
  static Text constant(std::string_view text) {
    Text shared;
    shared.data_ = sharedCopy(text);
    return shared;
  }

  Text(const Text& other);
  Text(Text&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  Text& operator=(Text other) noexcept {
    std::swap(data_, other.data_);
    return *this;
  }
  ~Text();

  std::string_view view() const;
  bool empty() const { return data_ == nullptr; }
  // Whether it is the interned copy every session shares, rather than one of its own.
  bool shared() const { return data_ != nullptr && !owned(); }

  friend bool operator==(const Text& a, const Text& b) {
    return a.data_ == b.data_ || a.view() == b.view();
  }

 private:
  // An array's text ends at its first NUL, or with the array.
  static std::string_view upToNul(const char* chars, std::size_t capacity) {
    std::string_view all(chars, capacity);
    return all.substr(0, all.find('\0'));
  }
  static const char* sharedCopy(std::string_view text);
  static const char* ownCopy(std::string_view text);
  // An own block is the text's length, then its bytes; data_ points one byte into it, so the
  // odd address tells it from an interned std::string, which is aligned.
  bool owned() const;

  const char* data_ = nullptr;  // null, the interned std::string, or the own block's byte 1
};

}  // namespace ui
