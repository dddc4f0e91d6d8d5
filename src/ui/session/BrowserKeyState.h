// The browser keys of one session, from any thread: the key the session is bound to, the
// successor that another session of its browser offered it, and the key it moved from last.
//
// A request belongs to the session when it carries the session's key or the successor; the
// session moves to the successor once a request presents it. When the session changes whom it
// is signed in as it rotates to a fresh key (which the answer hands the browser), and holds the
// key it moved from only for the repeat of that answer: until a request presents a key of the
// session again, or the hold is released.
#pragma once

#include "Hex128.h"

#include "base/Mutex.h"

#include <optional>
#include <span>

namespace ui {

class BrowserKeyState {
 public:
  explicit BrowserKeyState(const BrowserKey& key) : browserKey_(key) {}

  // The keys that reach the session: its own and the successor it was offered, if any.
  struct Held {
    BrowserKey key;
    std::optional<BrowserKey> successor;
  };
  Held held() const EXCLUDES(keyMutex_);
  BrowserKey key() const EXCLUDES(keyMutex_);

  // Whether a request carrying `presented` belongs to the session: its key, or the successor,
  // which then becomes its key. Either ends the hold of the key moved from. `dropped`: the key
  // that the move to the successor left behind.
  struct Accepted {
    bool accepted = false;
    std::optional<BrowserKey> dropped;
  };
  Accepted accept(const BrowserKey& presented) EXCLUDES(keyMutex_);
  // Whether the session's key or its successor is among `sortedKeys` (ascending).
  bool holdsAny(std::span<const BrowserKey> sortedKeys) const EXCLUDES(keyMutex_);
  // Whether `presented` is the key the session moved from, still held.
  bool movedFrom(const BrowserKey& presented) const EXCLUDES(keyMutex_);
  // The key a repeat of the answer that moved the session hands the browser: the session's
  // key when `presented` is the key it moved from, still held; nothing otherwise.
  std::optional<BrowserKey> keyForRepeat(const BrowserKey& presented) const EXCLUDES(keyMutex_);

  // Another session of the browser moved from `oldKey` to `newKey`: when this one holds
  // `oldKey` (as its key or as the successor) it takes `newKey` as its successor. `replaced`:
  // the successor that the new one took the place of.
  struct Offered {
    bool taken = false;
    std::optional<BrowserKey> replaced;
  };
  Offered offer(const BrowserKey& oldKey, const BrowserKey& newKey) EXCLUDES(keyMutex_);
  // Moves the session to `fresh`, a key nobody knew before: the successor goes, and the old key
  // is held as the key moved from. Returns what the session held before.
  Held rotate(const BrowserKey& fresh) EXCLUDES(keyMutex_);
  // Ends the hold of the key moved from.
  void releaseMovedFrom() EXCLUDES(keyMutex_);

 private:
  mutable base::Mutex keyMutex_;
  BrowserKey browserKey_ GUARDED_BY(keyMutex_);
  std::optional<BrowserKey> successorKey_ GUARDED_BY(keyMutex_);
  // The key the session rotated from, until a request presents its key (or its successor) or
  // the hold is released.
  std::optional<BrowserKey> previousKey_ GUARDED_BY(keyMutex_);
};

}  // namespace ui
