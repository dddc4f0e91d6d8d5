/*
 * Keeps a map from key to names and a list of keys by age in step under one mutex; each map entry
 * holds its own list position, so removal needs no search.
 */
#include "BrowserHistory.h"

#include <algorithm>

namespace ui {

void BrowserHistory::moved(const BrowserKey& oldKey, const BrowserKey& newKey,
                           const std::string& signedInAs) {
  if (oldKey == newKey) return;
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (auto it = browsers_.find(oldKey); it != browsers_.end()) {
    names = std::move(it->second.names);
    ages_.erase(it->second.age);
    browsers_.erase(it);
  }
  if (!signedInAs.empty()) {
    // Erasing first keeps a name once and makes it the newest: a, b, c signed in as a again
    // becomes b, c, a.
    std::erase(names, signedInAs);
    names.push_back(signedInAs);
    if (names.size() > kMaxNamesPerBrowser) names.erase(names.begin());
  }
  if (names.empty()) return;
  if (auto it = browsers_.find(newKey); it != browsers_.end()) {
    ages_.erase(it->second.age);
    browsers_.erase(it);
  }
  // The empty check covers a maxBrowsers_ of 0. The map entry goes first, because its key is read
  // from the list node that pop_front() destroys.
  if (!browsers_.empty() && browsers_.size() >= maxBrowsers_) {
    browsers_.erase(ages_.front());
    ages_.pop_front();
  }
  ages_.push_back(newKey);
  browsers_.emplace(newKey, Browser{std::move(names), std::prev(ages_.end())});
}

std::vector<std::string> BrowserHistory::namesOf(const BrowserKey& key) const {
  std::lock_guard lock(mutex_);
  auto it = browsers_.find(key);
  return it == browsers_.end() ? std::vector<std::string>{} : it->second.names;
}

}  // namespace ui
