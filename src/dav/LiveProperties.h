// The live properties of the tree's resources: those RFC 4918 defines, the quota of RFC 4331,
// and the net disk's own `shared` (kNetdiskNamespace, "1" or "0", on entries). An entry's
// size, entity tag and last change are its stored file's, as a GET answers them (the same
// validators: http::fileFactsOf), and its creation date its entry's date; a folder's dates are
// the date it was made. The mount, the top folders and the categories have no dates.
#pragma once

#include "Lock.h"
#include "Multistatus.h"
#include "Tree.h"
#include "XmlName.h"

#include "base/FileDescriptor.h"
#include "http/StaticFiles.h"
#include "store/Database.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dav {

// What one resource's properties are read from, gathered once for it.
struct ResourceFacts {
  std::optional<http::FileFacts> file;  // an entry's stored file, or its shortcut, when there
};

// The facts of `resource`: for an entry, one stat of its stored file (none when the file is
// missing or no regular file), or its shortcut's body for a video-on-demand entry.
ResourceFacts factsOf(const std::filesystem::path& filesFolder, const Resource& resource);

// The same for many resources, each stat relative to its category's folder, opened once.
class FactsReader {
 public:
  explicit FactsReader(std::filesystem::path filesFolder) : filesFolder_(std::move(filesFolder)) {}
  ResourceFacts of(const Resource& resource);

 private:
  std::filesystem::path filesFolder_;
  std::map<std::string, base::FileDescriptor> folders_;  // by category as entries name it
};

// The entity tag of a resource as If headers compare it and GET answers it; empty for a
// collection and for an entry whose file is missing.
std::string entityTagOf(const std::filesystem::path& filesFolder, const Resource& resource);

// The content type an entry is sent with.
std::string contentTypeOf(const Resource& entry);

// The account's quota, read at most once per request, and only when asked for.
class Quota {
 public:
  Quota(store::Database& database, std::string account, std::filesystem::path filesFolder,
        std::uint64_t freeSpaceReserve);
  // The bytes of the account's entries.
  std::uint64_t used();
  // The free space of the files folder's file system less the reserve, at least 0.
  std::uint64_t available();

 private:
  store::Database& database_;
  std::string account_;
  std::filesystem::path filesFolder_;
  std::uint64_t reserve_;
  std::optional<std::uint64_t> used_;
  std::optional<std::uint64_t> available_;
};

// Writes live properties of one resource into a propstat.
class LiveProperties {
 public:
  explicit LiveProperties(Quota& quota) : quota_(quota) {}

  // Writes the property `name` of `resource` with its value and returns true; false when the
  // resource has no such live property (nothing written). `locks`: the locks that cover it.
  bool write(MultistatusWriter& out, const XmlName& name, const Resource& resource,
             const ResourceFacts& facts, std::span<const ActiveLock> locks);

  // The names of the live properties `resource` has: for allprop (RFC 4918's and `shared`;
  // not the quota, which RFC 4331 keeps out of allprop) or every one (propname).
  static std::vector<XmlName> names(const Resource& resource, const ResourceFacts& facts,
                                    bool forAllprop);

  // Whether `resource` has the live property `name`: one of names(resource, facts, false).
  static bool has(const XmlName& name, const Resource& resource, const ResourceFacts& facts);

  // Whether `name` is a live property of any resource: those a PROPPATCH may not set as dead.
  static bool isLive(const XmlName& name);

 private:
  Quota& quota_;
};

}  // namespace dav
