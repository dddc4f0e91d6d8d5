#include "dav/TreeNames.h"

#include "base/Ascii.h"
#include "base/Utf8.h"
#include "catalogue/Categories.h"
#include "dav/DavPath.h"
#include "store/CaseFold.h"

#include <algorithm>
#include <array>

namespace dav {
namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

bool isSegment(std::string_view name) {
  if (name.empty() || name.size() > kMaxSegmentBytes || name == "." || name == "..") return false;
  if (!base::isValidUtf8(name)) return false;
  return std::ranges::none_of(name, [](char c) {
    return c == '/' || c == '\\' || isControl(static_cast<unsigned char>(c));
  });
}

// `name` with each byte a segment may not hold replaced by '_': controls, slashes, and the
// bytes of what is not UTF-8.
std::string withSafeBytes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    std::size_t length = base::utf8SequenceLength(name);
    const auto c = static_cast<unsigned char>(name.front());
    if (length == 0 || c == '/' || c == '\\' || isControl(c)) {
      out += '_';
      length = 1;
    } else {
      out += name.substr(0, length);
    }
    name.remove_prefix(length);
  }
  return out.empty() ? "_" : out;
}

// Where the extension of `name` begins (see the header), or npos when it has none.
std::size_t extensionStart(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  const std::string_view extension = name.substr(dot);
  if (extension.size() < 2 || extension.size() > kMaxExtensionBytes) return std::string_view::npos;
  if (extension.find_first_of(" ()") != std::string_view::npos) return std::string_view::npos;
  if (name.substr(0, dot).find_first_not_of('.') == std::string_view::npos) {
    return std::string_view::npos;
  }
  return dot;
}

// `text` cut to at most `bytes` bytes at a character's boundary (`text` is UTF-8).
std::string_view cutTo(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

std::string plainName(const catalogue::Entry& entry) {
  return isVideoOnDemand(entry) ? entry.title + ".url" : entry.title;
}

}  // namespace

bool isVideoOnDemand(const catalogue::Entry& entry) {
  return entry.category == catalogue::kVideo && !entry.playUrl.empty() && entry.storedName.empty();
}

std::string shortcutBody(std::string_view playUrl) {
  std::string body = "[InternetShortcut]\r\nURL=";
  for (const char c : playUrl) {
    if (!isControl(static_cast<unsigned char>(c))) body += c;
  }
  body += "\r\n";
  return body;
}

std::string numberedName(std::string_view name, std::int64_t fid) {
  const std::string safe = withSafeBytes(name);
  const std::string number = " (" + std::to_string(fid) + ")";
  const std::size_t dot = extensionStart(safe);
  const std::string_view stem = std::string_view(safe).substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : std::string_view(safe).substr(dot);
  // The number and an extension take at most 22 + 32 bytes, so the stem keeps at least 201.
  const std::size_t room = kMaxSegmentBytes - number.size() - extension.size();
  std::string out(cutTo(stem, room));
  out += number;
  out += extension;
  return out;
}

bool isClientLitter(std::string_view name) {
  return catalogue::isClientLitter(name);
}

FolderNames::FolderNames(std::span<const catalogue::Entry> entries) {
  const std::size_t count = entries.size();
  names_.resize(count);
  std::vector<std::string> numberedNames(count);
  std::vector<std::string> numberedKeys(count);
  // The oldest entry of each plain name that may be a segment, by that name's key.
  std::unordered_map<std::string, std::size_t> plainHolder;
  plainHolder.reserve(count);
  byKey_.reserve(2 * count);
  std::vector<std::string> plainKeys(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string plain = plainName(entries[i]);
    numberedNames[i] = numberedName(plain, entries[i].id);
    numberedKeys[i] = store::caseFoldedKey(numberedNames[i]);
    if (!isSegment(plain)) continue;
    plainKeys[i] = store::caseFoldedKey(plain);
    auto [it, added] = plainHolder.try_emplace(plainKeys[i], i);
    if (!added && entries[i].id < entries[it->second].id) it->second = i;
    names_[i] = std::move(plain);
  }
  // Everyone but a holder is numbered; a holder whose name is a numbered name gives it up and is
  // numbered in turn, which may take the name of another holder.
  std::vector<std::size_t> numbered;
  for (std::size_t i = 0; i < count; ++i) {
    auto holder = plainKeys[i].empty() ? plainHolder.end() : plainHolder.find(plainKeys[i]);
    if (holder == plainHolder.end() || holder->second != i) numbered.push_back(i);
  }
  for (std::size_t next = 0; next < numbered.size(); ++next) {
    const std::size_t i = numbered[next];
    names_[i] = numberedNames[i];
    byKey_.emplace(numberedKeys[i], i);
    auto holder = plainHolder.find(numberedKeys[i]);
    if (holder != plainHolder.end()) {
      numbered.push_back(holder->second);
      plainHolder.erase(holder);
    }
  }
  for (const auto& [key, i] : plainHolder) byKey_.emplace(key, i);
  // Then each numbered name that no entry shows, for the entry it numbers.
  for (std::size_t i = 0; i < count; ++i) byKey_.emplace(std::move(numberedKeys[i]), i);
}

std::optional<std::size_t> FolderNames::find(std::string_view segment) const {
  auto it = byKey_.find(store::caseFoldedKey(segment));
  if (it == byKey_.end()) return std::nullopt;
  return it->second;
}

}  // namespace dav
