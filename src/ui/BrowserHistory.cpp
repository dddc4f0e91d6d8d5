/*
 * Keeps, per browser key, the names signed in there, the latest last, and carries them over when
 * the key changes. Each entry of browsers_ holds its own place in ages_, whose front was stored
 * longest ago, so the two must change together under mutex_. Keys that do not parse are ignored.
 */
#include "BrowserHistory.h"

#include <algorithm>
#include <optional>

namespace ui {

void BrowserHistory::moved(const std::string& oldKey, const std::string& newKey,
                           const std::string& signedInAs) {
  const std::optional<Hex128> old = Hex128::parse(oldKey), fresh = Hex128::parse(newKey);
  if (!old || !fresh || *old == *fresh) return;
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (auto it = browsers_.find(*old); it != browsers_.end()) {
    names = std::move(it->second.names);
    ages_.erase(it->second.age);
    browsers_.erase(it);
  }
  if (!signedInAs.empty()) {
    // Erased first, a returning name moves to the end without a duplicate: a, b and then a gives
    // b, a.
    std::erase(names, signedInAs);
    names.push_back(signedInAs);
    if (names.size() > kMaxNamesPerBrowser) names.erase(names.begin());
  }
  if (names.empty()) return;
  if (auto it = browsers_.find(*fresh); it != browsers_.end()) {
    ages_.erase(it->second.age);
    browsers_.erase(it);
  }
  if (!browsers_.empty() && browsers_.size() >= maxBrowsers_) {
    browsers_.erase(ages_.front());
    ages_.pop_front();
  }
  ages_.push_back(*fresh);
  browsers_.emplace(*fresh, Browser{std::move(names), std::prev(ages_.end())});
}

std::vector<std::string> BrowserHistory::namesOf(const std::string& key) const {
  const std::optional<Hex128> browser = Hex128::parse(key);
  if (!browser) return {};
  std::lock_guard lock(mutex_);
  auto it = browsers_.find(*browser);
  return it == browsers_.end() ? std::vector<std::string>{} : it->second.names;
}

}  // namespace ui
