// Whom each browser has been signed in as, by its browser key, for the whole process. A
// session that changes whom it is signed in as moves its browser to a fresh key
// (SessionRunner): the fresh key takes over the old key's names, with the new one added, and
// the old key, which someone else may know, keeps none. Browsers are made up by visitors, so
// the table keeps at most a fixed number and forgets the least recently moved first. Any
// thread may call.
#pragma once

#include "Hex128.h"

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class BrowserHistory {
 public:
  static constexpr std::size_t kMaxNamesPerBrowser = 8;

  explicit BrowserHistory(std::size_t maxBrowsers = 10000) : maxBrowsers_(maxBrowsers) {}

  // The browser has moved from `oldKey` to `newKey`, now signed in as `signedInAs` (empty:
  // nobody).
  void moved(const BrowserKey& oldKey, const BrowserKey& newKey, const std::string& signedInAs);
  // The names the browser holding `key` has been signed in as, oldest first; at most
  // kMaxNamesPerBrowser, the oldest dropped first.
  std::vector<std::string> namesOf(const BrowserKey& key) const;

 private:
  struct Browser {
    std::vector<std::string> names;
    std::list<BrowserKey>::iterator age;  // its place in ages_
  };

  const std::size_t maxBrowsers_;
  mutable std::mutex mutex_;
  std::unordered_map<BrowserKey, Browser, Hex128Hash> browsers_;
  std::list<BrowserKey> ages_;  // least recently moved first
};

}  // namespace ui
