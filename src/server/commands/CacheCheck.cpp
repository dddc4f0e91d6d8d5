#include "server/commands/CacheCheck.h"

#include "base/NodeLock.h"
#include "server/commands/StoreCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>

namespace server {

namespace {

namespace fs = std::filesystem;

constexpr auto kStale = std::chrono::hours(24);

// The caches of one process: the whole of cache/NAME/ for a node; for the process without a
// node name, the entries of cache/ beside the nodes' folders.
struct ProcessCache {
  std::string node;
  std::vector<fs::path> entries;
};

struct Contents {
  std::uintmax_t files = 0;
  std::uintmax_t bytes = 0;
};

// A session's cache folder is named by 32 lowercase hex digits.
bool isSessionCacheName(const std::string& name) {
  return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isNodeFolder(const fs::path& root, const fs::directory_entry& entry) {
  std::error_code error;
  if (entry.symlink_status(error).type() != fs::file_type::directory) return false;
  const std::string name = entry.path().filename().string();
  return !isSessionCacheName(name) || fs::exists(base::nodeLockFile(root, name), error);
}

std::vector<ProcessCache> processCaches(const fs::path& root) {
  ProcessCache unnamed;
  std::vector<ProcessCache> caches;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root / "cache", error)) {
    if (isNodeFolder(root, entry)) {
      caches.push_back({entry.path().filename().string(), {entry.path()}});
    } else {
      unnamed.entries.push_back(entry.path());
    }
  }
  std::sort(caches.begin(), caches.end(),
            [](const ProcessCache& a, const ProcessCache& b) { return a.node < b.node; });
  caches.insert(caches.begin(), std::move(unnamed));
  return caches;
}

void add(Contents& contents, const fs::directory_entry& file) {
  ++contents.files;
  std::error_code error;
  if (file.symlink_status(error).type() != fs::file_type::regular) return;
  const std::uintmax_t size = file.file_size(error);
  if (!error) contents.bytes += size;
}

// The files beneath `entries` (an entry that is a file counts too); with `before`, only those
// last written before it.
Contents contentsOf(const std::vector<fs::path>& entries,
                    std::optional<fs::file_time_type> before = std::nullopt) {
  Contents contents;
  const auto counts = [&](const fs::directory_entry& file) {
    std::error_code error;
    if (file.symlink_status(error).type() == fs::file_type::directory) return;
    if (before && !(file.last_write_time(error) < *before && !error)) return;
    add(contents, file);
  };
  for (const fs::path& path : entries) {
    std::error_code error;
    const fs::directory_entry top(path, error);
    counts(top);
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
         it.increment(error)) {
      counts(*it);
    }
  }
  return contents;
}

std::string shownFolder(const ProcessCache& cache) {
  return cache.node.empty() ? "cache/" : "cache/" + printable(cache.node) + "/";
}

std::string amount(const Contents& contents) {
  return std::to_string(contents.files) + (contents.files == 1 ? " file, " : " files, ") +
         std::to_string(contents.bytes) + " bytes";
}

std::string whose(const ProcessCache& cache) {
  return cache.node.empty() ? "the process without a node name" : "node " + printable(cache.node);
}

// Removes the cache of a process that is not running, holding its lock; the problem when it
// cannot, or nothing.
std::optional<std::string> removeCache(const fs::path& root, const ProcessCache& cache,
                                       const Contents& contents, CacheCheckResult& result) {
  const auto lock = base::NodeLock::tryTake(base::nodeLockFile(root, cache.node),
                                            base::NodeLock::Holder::cleaner);
  if (!lock) return std::nullopt;  // it started meanwhile: its cache is its own again
  for (const fs::path& entry : cache.entries) {
    std::error_code error;
    fs::remove_all(entry, error);
    if (error) {
      return "cannot remove " + printable(fs::relative(entry, root).string()) + ": " +
             error.message();
    }
  }
  result.removed.push_back("removed " + shownFolder(cache) + " (" + amount(contents) + ") of " +
                           whose(cache) + ", which is not running");
  return std::nullopt;
}

// Whether the cache holds anything at all, an empty folder too.
bool holdsAnything(const ProcessCache& cache) {
  if (cache.node.empty()) return !cache.entries.empty();
  std::error_code error;
  return !fs::is_empty(cache.entries.front(), error) && !error;
}

void checkCache(const fs::path& root, const ProcessCache& cache, bool clean,
                CacheCheckResult& result) {
  const base::NodeLockState state = base::nodeLockState(base::nodeLockFile(root, cache.node));
  if (state == base::NodeLockState::cleaning) return;  // another check removes it
  if (state == base::NodeLockState::held) {
    const Contents old = contentsOf(cache.entries, fs::file_time_type::clock::now() - kStale);
    if (old.files > 0) {
      result.problems.push_back("cache files unchanged for a day: " + shownFolder(cache) + " (" +
                                amount(old) + "; " + whose(cache) + " is running)");
    }
    return;
  }
  const Contents contents = contentsOf(cache.entries);
  // A node's folder goes even when empty: the node may be retired for good.
  if (clean && (holdsAnything(cache) || !cache.node.empty())) {
    if (auto problem = removeCache(root, cache, contents, result)) {
      result.problems.push_back(*problem);
    }
  } else if (holdsAnything(cache)) {
    result.problems.push_back("cache of a process that is not running: " + shownFolder(cache) +
                              " (" + amount(contents) + "; " + whose(cache) + ")");
  }
}

}  // namespace

CacheCheckResult checkCaches(const fs::path& root, bool clean) {
  CacheCheckResult result;
  for (const ProcessCache& cache : processCaches(root)) {
    try {
      checkCache(root, cache, clean, result);
    } catch (const std::exception& e) {
      result.problems.push_back("cannot check " + shownFolder(cache) + ": " + printable(e.what()));
    }
  }
  return result;
}

}  // namespace server
