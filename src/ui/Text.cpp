/*
 * Implements a text held in one pointer: null for empty, an interned string, or a block of its
 * own. The lowest address bit tells the last two apart, and copying, viewing and freeing all ask
 * owned() first.
 */
#include "Text.h"

#include "Interned.h"

#include <cstdint>
#include <cstring>

namespace ui {

namespace {

constexpr std::size_t kLengthBytes = sizeof(std::size_t);

const char* blockOf(const char* data) {
  return data - 1;
}

}  // namespace

const char* Text::sharedCopy(std::string_view text) {
  if (text.empty()) return nullptr;
  return reinterpret_cast<const char*>(&interned(std::string(text)));
}

const char* Text::ownCopy(std::string_view text) {
  if (text.empty()) return nullptr;
  // With an 8-byte size_t, "abc" takes 11 bytes: the length, then the characters without a NUL.
  // new aligns the block, so one byte in is odd.
  char* block = new char[kLengthBytes + text.size()];
  const std::size_t length = text.size();
  std::memcpy(block, &length, kLengthBytes);
  std::memcpy(block + kLengthBytes, text.data(), length);
  return block + 1;
}

bool Text::owned() const {
  return (reinterpret_cast<std::uintptr_t>(data_) & 1U) != 0;
}

Text::Text(const Text& other) : data_(other.owned() ? ownCopy(other.view()) : other.data_) {}

Text::~Text() {
  if (owned()) delete[] blockOf(data_);
}

std::string_view Text::view() const {
  if (data_ == nullptr) return {};
  if (!owned()) return *reinterpret_cast<const std::string*>(data_);
  const char* block = blockOf(data_);
  std::size_t length = 0;
  std::memcpy(&length, block, kLengthBytes);
  return {block + kLengthBytes, length};
}

}  // namespace ui
