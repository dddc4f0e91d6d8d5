#include "dav/TreeNames.h"

#include "base/Ascii.h"
#include "base/Utf8.h"
#include "catalogue/Categories.h"
#include "dav/DavPath.h"
#include "store/CaseFold.h"

#include <algorithm>
#include <array>
#include <charconv>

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

FolderNames::FolderNames(std::span<const catalogue::Entry> entries)
    : names_(entries.size()),
      ids_(entries.size()),
      numbered_(entries.size(), false),
      plainKeys_(entries.size()) {
  const std::size_t count = entries.size();
  plainHolder_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    ids_[i] = entries[i].id;
    names_[i] = plainName(entries[i]);
    if (!isSegment(names_[i])) {
      numbered_[i] = true;
      continue;
    }
    plainKeys_[i] = store::caseFoldedKey(names_[i]);
    auto [it, added] = plainHolder_.try_emplace(plainKeys_[i], i);
    if (!added && ids_[i] < ids_[it->second]) it->second = i;
  }
  // Everyone but a holder is numbered; a holder whose name is a numbered name gives it up and is
  // numbered in turn, which may take the name of another holder. Only a name that ends in a
  // number in brackets can be a numbered name, so most entries never make theirs.
  std::vector<std::size_t> numbered;
  for (std::size_t i = 0; i < count; ++i) {
    if (numbered_[i] || plainHolder_.find(plainKeys_[i])->second != i) {
      numbered_[i] = true;
      numbered.push_back(i);
    }
  }
  for (std::size_t next = 0; next < numbered.size(); ++next) {
    const std::size_t i = numbered[next];
    names_[i] = numberedName(names_[i], ids_[i]);
    const auto holder = plainHolder_.find(store::caseFoldedKey(names_[i]));
    if (holder != plainHolder_.end() && !numbered_[holder->second]) {
      numbered_[holder->second] = true;
      numbered.push_back(holder->second);
    }
  }
}

std::optional<std::size_t> FolderNames::indexOfNumber(std::string_view number) const {
  std::int64_t id = 0;
  const char* end = number.data() + number.size();
  const auto [at, error] = std::from_chars(number.data(), end, id);
  if (error != std::errc() || at != end) return std::nullopt;
  const auto found = std::ranges::find(ids_, id);
  if (found == ids_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - ids_.begin());
}

std::optional<std::size_t> FolderNames::numberedOne(std::string_view segment,
                                                    const std::string& key) const {
  // A numbered name ends in " (number)", before its extension when it has one.
  for (const std::string_view text : {segment, std::string_view(key)}) {
    const std::size_t dot = extensionStart(text);
    const std::string_view stem = text.substr(0, dot);
    const std::size_t open = stem.rfind(" (");
    if (open == std::string_view::npos || !stem.ends_with(')')) continue;
    const auto index = indexOfNumber(stem.substr(open + 2, stem.size() - open - 3));
    if (!index) continue;
    const std::string name =
        numbered_[*index] ? names_[*index] : numberedName(names_[*index], ids_[*index]);
    if (store::caseFoldedKey(name) == key) return index;
  }
  return std::nullopt;
}

std::optional<std::size_t> FolderNames::find(std::string_view segment) const {
  const std::string key = store::caseFoldedKey(segment);
  const auto numbered = numberedOne(segment, key);
  if (numbered && numbered_[*numbered]) return numbered;
  const auto holder = plainHolder_.find(key);
  if (holder != plainHolder_.end() && !numbered_[holder->second]) return holder->second;
  return numbered;
}

}  // namespace dav
