/*
 * Gathers the facts behind a resource's WebDAV live properties and turns them into names and
 * values for an answer. FactsReader takes size, change time and entity tag from a stat of the
 * stored file, or from the generated shortcut body for a video-on-demand entry. LiveProperties
 * then lists, tests or writes properties by those facts and the resource's kind. Its names(),
 * has() and write() each spell out the conditions for a property, so a new property or a changed
 * condition has to go into all three. Quota works out each of its numbers on first use and keeps
 * it.
 */
#include "LiveProperties.h"

#include "Dates.h"
#include "TreeNames.h"

#include "catalogue/Categories.h"
#include "catalogue/Entries.h"
#include "http/HttpDate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>

namespace dav {

namespace {

using Kind = Resource::Kind;

// names() lists these in this order. The quota pair stays in an array of its own because it
// belongs to collections alone and is left out for allprop.
constexpr std::array<std::string_view, 9> kDavLive = {
    "creationdate",    "displayname",  "getcontentlength", "getcontenttype", "getetag",
    "getlastmodified", "resourcetype", "supportedlock",    "lockdiscovery"};
constexpr std::array<std::string_view, 2> kQuota = {"quota-available-bytes", "quota-used-bytes"};
constexpr std::string_view kShared = "shared";

// The date a resource was made: an entry's or a folder's own; none for the fixed collections.
std::optional<std::time_t> madeAt(const Resource& resource) {
  if (resource.kind == Kind::Entry) return catalogueDate(resource.entry->date);
  if (resource.kind == Kind::Folder) return catalogueDate(resource.date);
  return std::nullopt;
}

// An entry whose stored file is missing falls back to its catalogue date, so it can still have
// getlastmodified while getetag and getcontentlength are refused.
std::optional<std::time_t> changedAt(const Resource& resource, const ResourceFacts& facts) {
  if (facts.file) return facts.file->modified;
  return madeAt(resource);
}

std::string displayName(const Resource& resource) {
  return resource.path.segments.empty() ? std::string() : resource.path.segments.back();
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The cast matters where char is signed: bytes of a UTF-8 name from 0x80 up are negative there,
  // and would compare below 0x20 and be refused as control characters.
  return std::ranges::none_of(name, [](char c) {
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// No stat is made here: size and tag come from the body itself, and the id in the tag sets apart
// entries with equal bodies. Without a usable date `modified` is 0, so getlastmodified tells 1
// January 1970 while creationdate is absent.
ResourceFacts shortcutFacts(const catalogue::Entry& entry) {
  const std::string body = shortcutBody(entry.playUrl);
  const std::time_t made = catalogueDate(entry.date).value_or(0);
  http::FileFacts facts{.size = body.size(),
                        .modified = made,
                        .etag = "\"url-" + std::to_string(entry.id) + "-" +
                                std::to_string(std::hash<std::string>{}(body)) + "\"",
                        .lastModified = http::formatHttpDate(made)};
  return {std::move(facts)};
}

}  // namespace

// The reader lives for this one call, so the category's folder is opened anew each time; a loop
// over many resources should keep a FactsReader instead.
ResourceFacts factsOf(const std::filesystem::path& filesFolder, const Resource& resource) {
  return FactsReader(filesFolder).of(resource);
}

ResourceFacts FactsReader::of(const Resource& resource) {
  if (resource.kind != Kind::Entry) return {};
  const catalogue::Entry& entry = *resource.entry;
  if (isVideoOnDemand(entry)) return shortcutFacts(entry);
  // Both parts plain names, as store::storedFilePath takes them: nothing reaches outside.
  if (!isPlainName(entry.category) || !isPlainName(entry.storedName)) return {};
  // The descriptor is stored even when the open fails, so a missing category folder is tried once
  // per reader and its later entries get empty facts at once. O_PATH is enough, as the descriptor
  // only serves as the base for fstatat.
  auto folder = folders_.find(entry.category);
  if (folder == folders_.end()) {
    const auto path = filesFolder_ / entry.category;
    folder =
        folders_
            .emplace(entry.category,
                     base::FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)))
            .first;
  }
  struct stat st {};
  // With AT_SYMLINK_NOFOLLOW a symbolic link is examined itself rather than its target, so it
  // fails the S_ISREG test and counts as no file.
  if (!folder->second.isOpen() ||
      ::fstatat(folder->second.get(), entry.storedName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    return {};
  }
  return {http::fileFactsOf(st)};
}

std::string entityTagOf(const std::filesystem::path& filesFolder, const Resource& resource) {
  const ResourceFacts facts = factsOf(filesFolder, resource);
  return facts.file ? facts.file->etag : std::string();
}

// Takes entries only: `entry.entry` is dereferenced and the path must have a last segment. The
// type follows the name in the path, not the entry's storedName.
std::string contentTypeOf(const Resource& entry) {
  if (isVideoOnDemand(*entry.entry)) return std::string(kShortcutContentType);
  return std::string(http::contentTypeFor(entry.path.segments.back()));
}

Quota::Quota(store::Database& database, std::string account, std::filesystem::path filesFolder,
             std::uint64_t freeSpaceReserve)
    : database_(database),
      account_(std::move(account)),
      filesFolder_(std::move(filesFolder)),
      reserve_(freeSpaceReserve) {}

std::uint64_t Quota::used() {
  if (!used_) {
    // Clamped before the cast, since a negative sum would turn into a huge unsigned number (-1
    // into 18446744073709551615).
    used_ = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, catalogue::usedBytesOf(database_, account_)));
  }
  return *used_;
}

// The comparison keeps the unsigned subtraction from wrapping: 1000 free blocks of 4096 bytes are
// 4096000, which leaves 96000 with a reserve of 4000000 and 0 with one of 5000000. A failed
// statvfs counts as no free space, and that 0 is kept too.
std::uint64_t Quota::available() {
  if (!available_) {
    struct statvfs fs {};
    std::uint64_t free = 0;
    if (::statvfs(filesFolder_.c_str(), &fs) == 0) {
      free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    }
    available_ = free > reserve_ ? free - reserve_ : 0;
  }
  return *available_;
}

// Each branch checks that the resource has the property before it touches `out`, so a false return
// leaves the propstat as it was and the caller can report the name as missing.
bool LiveProperties::write(MultistatusWriter& out, const XmlName& name, const Resource& resource,
                           const ResourceFacts& facts, std::span<const ActiveLock> locks) {
  const bool entry = resource.kind == Kind::Entry;
  if (name.space == kNetdiskNamespace) {
    if (name.local != kShared || !entry) return false;
    out.textProperty(name, resource.entry->shared ? "1" : "0");
    return true;
  }
  if (name.space != kDavNamespace) return false;
  const std::string_view local = name.local;
  if (local == "resourcetype") {
    out.resourceType(!entry);
  } else if (local == "displayname") {
    out.textProperty(name, displayName(resource));
  } else if (local == "supportedlock") {
    out.supportedLock();
  } else if (local == "lockdiscovery") {
    out.lockDiscovery(locks);
  } else if (local == "creationdate") {
    const auto made = madeAt(resource);
    if (!made) return false;
    out.textProperty(name, rfc3339(*made));
  } else if (local == "getlastmodified") {
    const auto changed = changedAt(resource, facts);
    if (!changed) return false;
    out.textProperty(name, http::formatHttpDate(*changed));
  } else if (local == "getcontentlength") {
    if (!entry || !facts.file) return false;
    out.textProperty(name, std::to_string(facts.file->size));
  } else if (local == "getetag") {
    if (!entry || !facts.file) return false;
    out.textProperty(name, facts.file->etag);
  } else if (local == "getcontenttype") {
    if (!entry) return false;
    out.textProperty(name, contentTypeOf(resource));
  } else if (local == "quota-used-bytes") {
    // The quota is read only past this check, so a request that never asks a collection for it
    // costs no database query or statvfs.
    if (entry) return false;
    out.textProperty(name, std::to_string(quota_.used()));
  } else if (local == "quota-available-bytes") {
    if (entry) return false;
    out.textProperty(name, std::to_string(quota_.available()));
  } else {
    return false;
  }
  return true;
}

std::vector<XmlName> LiveProperties::names(const Resource& resource, const ResourceFacts& facts,
                                           bool forAllprop) {
  const bool entry = resource.kind == Kind::Entry;
  const bool made = madeAt(resource).has_value();
  const bool changed = changedAt(resource, facts).has_value();
  std::vector<XmlName> out;
  for (const std::string_view local : kDavLive) {
    if (local == "creationdate" && !made) continue;
    if (local == "getlastmodified" && !changed) continue;
    if ((local == "getcontentlength" || local == "getetag") && !(entry && facts.file)) continue;
    if (local == "getcontenttype" && !entry) continue;
    out.push_back(davName(local));
  }
  if (entry) out.push_back({std::string(kNetdiskNamespace), std::string(kShared)});
  if (!entry && !forAllprop) {
    for (const std::string_view local : kQuota) out.push_back(davName(local));
  }
  return out;
}

// Says what write() would return without producing a value. The last line is reached by properties
// that need no condition, such as displayname and lockdiscovery.
bool LiveProperties::has(const XmlName& name, const Resource& resource,
                         const ResourceFacts& facts) {
  const bool entry = resource.kind == Kind::Entry;
  if (name.space == kNetdiskNamespace) return entry && name.local == kShared;
  if (name.space != kDavNamespace) return false;
  const std::string_view local = name.local;
  if (local == "creationdate") return madeAt(resource).has_value();
  if (local == "getlastmodified") return changedAt(resource, facts).has_value();
  if (local == "getcontentlength" || local == "getetag") return entry && facts.file.has_value();
  if (local == "getcontenttype") return entry;
  if (std::ranges::find(kQuota, local) != kQuota.end()) return !entry;
  return std::ranges::find(kDavLive, local) != kDavLive.end();
}

// Judges the name alone: getcontentlength is live here even for a folder, where has() is false.
bool LiveProperties::isLive(const XmlName& name) {
  if (name.is(kNetdiskNamespace, kShared)) return true;
  if (name.space != kDavNamespace) return false;
  return std::ranges::find(kDavLive, name.local) != kDavLive.end() ||
         std::ranges::find(kQuota, name.local) != kQuota.end();
}

}  // namespace dav
