/*
 * Keeps one entry per path, holding a text route, an upload route or both; registering the same
 * kind again replaces it. The pointers find() hands out point into the entries, so adding a route
 * may invalidate them.
 */
#include "Router.h"

#include <algorithm>

namespace http {
namespace {

bool matches(std::string_view route, std::string_view path) {
  if (route == path) return true;
  // "/files/" takes "/files/a" but not "/files"; a route without the final slash matches exactly.
  return !route.empty() && route.back() == '/' && path.starts_with(route);
}

// The entry for `path`, added empty when there is none yet.
template <class Entries>
typename Entries::value_type& entryFor(Entries& entries, std::string path) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const auto& entry) { return entry.path == path; });
  if (it != entries.end()) return *it;
  return entries.emplace_back(typename Entries::value_type{std::move(path), {}, {}});
}

}  // namespace

void Router::text(std::string path, TextRoute route) {
  entryFor(entries_, std::move(path)).text = std::move(route);
}

void Router::upload(std::string path, UploadRoute route) {
  entryFor(entries_, std::move(path)).upload = std::move(route);
}

Router::Match Router::find(std::string_view path) const {
  const Entry* best = nullptr;
  for (const Entry& entry : entries_) {
    if (matches(entry.path, path) && (!best || entry.path.size() > best->path.size())) {
      best = &entry;
    }
  }
  if (!best) return {};
  // Only the longest match counts: a kind it lacks stays null, even if a shorter prefix has it.
  return {best->text ? &*best->text : nullptr, best->upload ? &*best->upload : nullptr};
}

}  // namespace http
