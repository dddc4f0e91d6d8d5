// What `netdisk check` finds in cache/: the upload caches that a process left behind when it
// ended without emptying them (killed, or its machine died), which nothing else removes until a
// process of the same node starts again, and files a running process has not touched for a day.
// Whether a node runs is known by its lock (base::NodeLock), on every machine sharing the root.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct CacheCheckResult {
  std::vector<std::string> problems;  // one line each, paths relative to the root
  std::vector<std::string> removed;   // with clean: one line for each cache removed
};

// Lists, for the process without a node name (the entries of cache/ that are no node's folder)
// and for each node's folder cache/NAME/: a cache of a process that is not running and holds
// anything, and files unchanged for more than a day in the cache of one that runs. With `clean`,
// removes the cache of each process that is not running instead of listing it, holding that
// node's lock meanwhile so that a process of the node waits to start until it is done; a cache
// that cannot be removed stays a problem. A root without cache/ has no problem here.
CacheCheckResult checkCaches(const std::filesystem::path& root, bool clean);

}  // namespace server
