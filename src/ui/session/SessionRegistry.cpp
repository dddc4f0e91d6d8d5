/*
 * Keeps the table of live sessions, spread over shards, from page load to end. create() admits a
 * page and stores it as a light record; the first find() turns that into a running session; end(),
 * the sweep, makeRoom() or endAll() take it out, give back its place and drop its browser keys
 * from a second, separately sharded index. Where both kinds of lock are held, the key shard's
 * comes first and the session shard's second, so code under a session shard's lock must leave it
 * before calling letGoOf(). Runners are ended with no shard locked.
 */
#include "SessionRegistry.h"

#include "Random.h"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace ui {

namespace {

// What a flood of ended sessions leaves free stays with the heap's arenas otherwise, never used
// again by a server that is back to its usual load. Trimming walks the whole heap: a sweep that
// ended a few sessions, as every one of a busy day does, leaves it be.
constexpr std::size_t kTrimAfterEnding = 256;
// New sessions that want the same room in parallel pick the same longest-idle session, and all
// but one of them find it gone: each looks again, this many times at most.
constexpr int kRoomAttempts = 16;

// The argument is the slack to keep at the top of the heap: with 0, glibc gives back to the system
// all the free memory it can.
void releaseFreeHeap() {
  malloc_trim(0);
}

}  // namespace

SessionRegistry::SessionRegistry(const Application& app, boost::asio::any_io_executor timers,
                                 boost::asio::any_io_executor workers)
    : app_(app),
      timers_(timers),
      workers_(std::move(workers)),
      places_(app.settings()),
      sweepTimer_(timers) {
  scheduleSweep();
}

SessionRegistry::~SessionRegistry() {
  endAll();
}

// The ids are drawn at random: their last byte spreads them evenly. (The maps in the shard hash
// their first bytes.)
SessionRegistry::Shard& SessionRegistry::shardOf(const SessionId& id) const {
  return shards_[id.value.bytes.back() % shards_.size()];
}

SessionRegistry::KeyShard& SessionRegistry::keysOf(const BrowserKey& key) const {
  return keyShards_[key.value.bytes.back() % keyShards_.size()];
}

void SessionRegistry::hold(KeyShard& keys, const BrowserKey& key, const SessionId& id) {
  keys.holders.emplace(key, id);
}

// Erases one pair, the counterpart of one hold(); the other sessions under the same key keep
// theirs. A pair that is not there is no error.
void SessionRegistry::letGo(KeyShard& keys, const BrowserKey& key, const SessionId& id) {
  auto [first, last] = keys.holders.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == id) {
      keys.holders.erase(it);
      return;
    }
  }
}

// Locks each key's shard in turn, so the caller must hold no key shard's lock (two keys can share
// a shard) and no session shard's either.
void SessionRegistry::letGoOf(const SessionId& id, std::span<const BrowserKey> keys) {
  for (const BrowserKey& key : keys) {
    KeyShard& shard = keysOf(key);
    const base::MutexLock lock(shard.mutex);
    letGo(shard, key, id);
  }
}

void SessionRegistry::letGoOf(const SessionId& id, const HeldKeys& keys) {
  letGoOf(id, {&keys.key, 1});
  if (keys.successor) letGoOf(id, {&*keys.successor, 1});
}

std::vector<SessionId> SessionRegistry::holdersOf(std::span<const BrowserKey> keys) const {
  std::vector<SessionId> ids;
  for (const BrowserKey& key : keys) {
    const KeyShard& shard = keysOf(key);
    const base::MutexLock lock(shard.mutex);
    auto [first, last] = shard.holders.equal_range(key);
    for (auto it = first; it != last; ++it) ids.push_back(it->second);
  }
  // A session that holds two of the keys was collected twice; sorting brings the copies together
  // so that unique() can drop them. The ids are a snapshot: with the locks gone, any of these
  // sessions may have ended before the caller looks it up.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void SessionRegistry::index(Shard& shard, const std::string& clientAddress, const SessionId& id) {
  shard.idsByAddress[clientAddress].push_back(id);
}

void SessionRegistry::unindex(Shard& shard, const std::string& clientAddress, const SessionId& id) {
  auto at = shard.idsByAddress.find(clientAddress);
  if (at == shard.idsByAddress.end()) return;
  std::vector<SessionId>& ids = at->second;
  // The last id fills the gap, which avoids shifting the rest, so the list keeps no order;
  // longestIdleOf() therefore compares times and never relies on position.
  if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) {
    *it = ids.back();
    ids.pop_back();
  }
  if (ids.empty()) shard.idsByAddress.erase(at);
}

std::optional<SessionRegistry::NewPage> SessionRegistry::create(const BrowserKey& browserKey,
                                                                const std::string& clientAddress) {
  // The place is counted before the page exists, so pages created in parallel cannot pass the
  // limits together. From here on the place belongs to the page, and whatever takes the page out
  // of the table must give it back.
  if (!admit(clientAddress)) return std::nullopt;
  NewPage made{SessionId{randomHex128()},
               std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
  SilentPage page{browserKey,     std::nullopt,
                  made.startedAt, std::chrono::steady_clock::now(),
                  clientAddress,  {}};
  // Both locks are held until the page, its address entry and its key pair are all in. Whoever
  // removes the page meanwhile has to wait, and then finds the pair to drop; otherwise a pair
  // added late would stay in the index for good.
  KeyShard& keys = keysOf(browserKey);
  const base::MutexLock keysLock(keys.mutex);
  Shard& shard = shardOf(made.id);
  const base::MutexLock lock(shard.mutex);
  index(shard, clientAddress, made.id);
  shard.pages.emplace(made.id, std::move(page));
  hold(keys, browserKey, made.id);
  return made;
}

// Called by find() with the session's shard locked, so nothing here may come back for that lock.
// The successor key, the signed-in name and the owner are handed over before start(), so that they
// are in place when the session begins to run.
std::shared_ptr<SessionRunner> SessionRegistry::build(const SessionId& id, const SilentPage& page) {
  auto runner = std::make_shared<SessionRunner>(app_, id, page.browserKey, page.clientAddress,
                                                workers_, page.startedAt);
  if (page.successorKey) runner->offerSuccessor(page.browserKey, *page.successorKey);
  runner->signedInAtStart(page.signedInAs);
  runner->setOwner(*this);
  runner->start();
  return runner;
}

void SessionRegistry::signedInAtStart(const SessionId& id, const std::string& name) {
  Shard& shard = shardOf(id);
  const base::MutexLock lock(shard.mutex);
  // Only a page not yet built takes the name, which build() passes on later. Once the runner
  // exists, or the id is gone, the call changes nothing.
  if (auto it = shard.pages.find(id); it != shard.pages.end()) it->second.signedInAs = name;
}

bool SessionRegistry::admit(const std::string& clientAddress) {
  for (int attempt = 0; attempt < kRoomAttempts; ++attempt) {
    // A refusal that names an address leads to ending that address's longest-idle session. If its
    // own limit is 5 and it holds 5, the exchange goes to 4 and back to 5. Without a yielding
    // address, or without a session idle for long enough, the newcomer is refused at once.
    const SessionPlaces::Taken taken = places_.take(clientAddress);
    if (taken.taken) return true;
    if (taken.yielding.empty()) return false;
    const std::optional<SessionId> idle = longestIdleOf(taken.yielding);
    if (!idle) return false;
    if (makeRoom(*idle, clientAddress)) return true;
  }
  return false;
}

// One shard at a time: an address's sessions are spread over all of them, and a request of a
// session waits for no more than one shard's share of the address.
std::optional<SessionId> SessionRegistry::longestIdleOf(const std::string& clientAddress) const {
  // The bound starts at the least idleness required and moves back with each find. With 60 seconds
  // required and sessions idle for 70, 50 and 90, the first is picked, the second passed over and
  // the third picked as the longest idle.
  auto activeBy = std::chrono::steady_clock::now() - app_.settings().idleBeforeEviction;
  std::optional<SessionId> found;
  for (const Shard& shard : shards_) {
    const base::MutexLock lock(shard.mutex);
    auto at = shard.idsByAddress.find(clientAddress);
    if (at == shard.idsByAddress.end()) continue;
    for (const SessionId& id : at->second) {
      std::chrono::steady_clock::time_point active;
      if (auto page = shard.pages.find(id); page != shard.pages.end()) {
        // A page has had no event yet, so its idle time counts from when it was loaded.
        active = page->second.loadedAt;
      } else if (auto runner = shard.sessions.find(id); runner != shard.sessions.end()) {
        active = runner->second->lastActivity();
      } else {
        continue;
      }
      if (active <= activeBy) {
        activeBy = active;
        found = id;
      }
    }
  }
  return found;
}

// Ends the session and passes its place on in one exchange, so that no parallel newcomer can slip
// in between. False means that the session was already gone, or that it ended but the limits still
// refuse the new address; admit() then tries again.
bool SessionRegistry::makeRoom(const SessionId& id, const std::string& clientAddress) {
  Shard& shard = shardOf(id);
  std::shared_ptr<SessionRunner> runner;
  std::optional<HeldKeys> pageKeys;
  bool placed = false;
  {
    const base::MutexLock lock(shard.mutex);
    if (auto page = shard.pages.extract(id)) {
      unindex(shard, page.mapped().clientAddress, id);
      placed = places_.exchange(page.mapped().clientAddress, true, clientAddress);
      pageKeys = HeldKeys{page.mapped().browserKey, page.mapped().successorKey};
    } else if (auto session = shard.sessions.extract(id)) {
      runner = std::move(session.mapped());
      unindex(shard, runner->clientAddress(), id);
      placed = places_.exchange(runner->clientAddress(), runner->endSilence(), clientAddress);
    } else {
      return false;
    }
  }
  // The keys were copied out under the shard's lock because the index can be cleaned only after
  // leaving it.
  if (pageKeys) letGoOf(id, *pageKeys);
  if (runner) {
    letGoOf(id, runner->heldKeys());
    runner->end();
  }
  return placed;
}

void SessionRegistry::forget(SessionRunner& runner) {
  places_.release(runner.clientAddress(), runner.endSilence());
}

void SessionRegistry::forget(const SilentPage& page) {
  places_.release(page.clientAddress, true);
}

void SessionRegistry::sessionEnded(const SessionId& id) {
  // The session stays in the table for the grace period, so requests can still find it until the
  // timer ends it.
  endAfter(id, app_.settings().terminateGrace);
}

void SessionRegistry::sessionSpoke(SessionRunner& runner) {
  places_.spoke(runner.clientAddress());
}

void SessionRegistry::browserKeysLeft(const SessionRunner& runner,
                                      std::span<const BrowserKey> keys) {
  letGoOf(runner.id(), keys);
}

// Every other session bound to the old key may be a page of the same browser, which sends the
// new key from now on. (A session that someone else started with that key gets the offer too,
// but cannot present the new key.) The moved session holds the new key while it is in the
// table: the index has it before the answer hands the key to the browser.
void SessionRegistry::browserKeyChanged(const SessionRunner& moved, const BrowserKey& oldKey,
                                        const BrowserKey& newKey) {
  browsers_.moved(oldKey, newKey, moved.identity());
  // The holders are copied and the old key's lock released before the new key's is taken: both
  // keys may fall into one shard, and locking its mutex twice would hang.
  std::vector<SessionId> holders;
  {
    const KeyShard& oldKeys = keysOf(oldKey);
    const base::MutexLock lock(oldKeys.mutex);
    auto [first, last] = oldKeys.holders.equal_range(oldKey);
    for (auto it = first; it != last; ++it) {
      if (it->second != moved.id()) holders.push_back(it->second);
    }
  }
  std::vector<std::pair<SessionId, BrowserKey>> replaced;
  {
    KeyShard& newKeys = keysOf(newKey);
    const base::MutexLock keysLock(newKeys.mutex);
    {
      Shard& shard = shardOf(moved.id());
      const base::MutexLock lock(shard.mutex);
      auto it = shard.sessions.find(moved.id());
      // A runner that has left the table gets no pair, since its keys are dropped on the way out
      // and nothing would remove a later one. The pointer is compared so that the entry is known
      // to be this very runner.
      if (it != shard.sessions.end() && it->second.get() == &moved) {
        hold(newKeys, newKey, moved.id());
      }
    }
    for (const SessionId& id : holders) {
      if (auto gone = offer(id, oldKey, newKey, newKeys)) replaced.emplace_back(id, *gone);
    }
  }
  // Replaced keys wait until the new key's lock is released, because letGoOf() locks key shards
  // itself and might need the same one.
  for (const auto& [id, key] : replaced) letGoOf(id, {&key, 1});
}

std::optional<BrowserKey> SessionRegistry::offer(const SessionId& id, const BrowserKey& oldKey,
                                                 const BrowserKey& newKey, KeyShard& newKeys) {
  Shard& shard = shardOf(id);
  const base::MutexLock lock(shard.mutex);
  if (auto it = shard.sessions.find(id); it != shard.sessions.end()) {
    const BrowserKeyState::Offered offered = it->second->offerSuccessor(oldKey, newKey);
    if (offered.taken) hold(newKeys, newKey, id);
    return offered.replaced;
  }
  auto it = shard.pages.find(id);
  if (it == shard.pages.end()) return std::nullopt;
  SilentPage& page = it->second;
  // A page may have been offered the old key without having used it, so both of its keys count. A
  // page loaded with key A and offered B still follows when the browser moves from B to C: it then
  // holds A and C, and B is returned for the caller to drop from the index.
  if (page.browserKey != oldKey && page.successorKey != oldKey) return std::nullopt;
  hold(newKeys, newKey, id);
  return std::exchange(page.successorKey, newKey);
}

std::vector<std::string> SessionRegistry::browserSignedInAs(const BrowserKey& key) const {
  return browsers_.namesOf(key);
}

std::shared_ptr<SessionRunner> SessionRegistry::find(const SessionId& id) {
  Shard& shard = shardOf(id);
  const base::MutexLock lock(shard.mutex);
  if (auto it = shard.sessions.find(id); it != shard.sessions.end()) return it->second;
  // Page and runner change places under one lock, so of two requests arriving together one builds
  // the session and the other finds it. Address entry, key pairs and place carry over unchanged,
  // which is why nothing is released here.
  auto page = shard.pages.extract(id);
  if (!page) return nullptr;
  auto runner = build(id, page.mapped());
  shard.sessions.emplace(id, runner);
  return runner;
}

// The index's pairs go once the session has left the table: none is added after that.
std::shared_ptr<SessionRunner> SessionRegistry::take(const SessionId& id) {
  Shard& shard = shardOf(id);
  std::shared_ptr<SessionRunner> runner;
  std::optional<HeldKeys> pageKeys;
  {
    const base::MutexLock lock(shard.mutex);
    if (auto page = shard.pages.extract(id)) {
      unindex(shard, page.mapped().clientAddress, id);
      forget(page.mapped());
      pageKeys = HeldKeys{page.mapped().browserKey, page.mapped().successorKey};
    }
    if (auto it = shard.sessions.find(id); it != shard.sessions.end()) {
      runner = std::move(it->second);
      shard.sessions.erase(it);
      unindex(shard, runner->clientAddress(), id);
      forget(*runner);
    }
  }
  if (pageKeys) letGoOf(id, *pageKeys);
  if (runner) letGoOf(id, runner->heldKeys());
  return runner;
}

void SessionRegistry::end(const SessionId& id) {
  // Only one caller can take a runner out of the table, so when two end the same id the second
  // gets null and does nothing. An unbuilt page also yields null: take() has already done all its
  // cleaning up.
  if (auto runner = take(id)) runner->end();
}

void SessionRegistry::endAfter(const SessionId& id, std::chrono::milliseconds delay) {
  if (stopped_) return end(id);
  auto timer = std::make_shared<boost::asio::steady_timer>(timers_, delay);
  // The handler holds a copy of the shared pointer, which keeps the timer alive until it fires. If
  // the session has gone by then, end() finds nothing.
  timer->async_wait([this, id, timer](const boost::system::error_code&) { end(id); });
}

void SessionRegistry::endAll() {
  {
    const base::MutexLock lock(sweepMutex_);
    // The flag is set under the lock that scheduleSweep() takes: either the pending wait is
    // cancelled here, or a sweep now running sees the flag when it tries to schedule the next one.
    stopped_ = true;
    sweepTimer_.cancel();
  }
  for (Shard& shard : shards_) {
    Runners sessions;
    SilentPages pages;
    {
      const base::MutexLock lock(shard.mutex);
      // Swapping empties the shard in one short step, and the runners are then ended without its
      // lock. A second call, as from the destructor, finds the tables empty.
      sessions.swap(shard.sessions);
      pages.swap(shard.pages);
      shard.idsByAddress.clear();
    }
    for (const auto& [id, page] : pages) {
      forget(page);
      letGoOf(id, HeldKeys{page.browserKey, page.successorKey});
    }
    for (auto& [id, runner] : sessions) {
      forget(*runner);
      letGoOf(id, runner->heldKeys());
      runner->end();
    }
  }
}

// Counts unbuilt pages too. Shards are locked one after another, so under load the sum may match
// no single moment.
std::size_t SessionRegistry::size() const {
  std::size_t n = 0;
  for (const Shard& shard : shards_) {
    const base::MutexLock lock(shard.mutex);
    n += shard.sessions.size() + shard.pages.size();
  }
  return n;
}

std::vector<std::string> SessionRegistry::identitiesOf(
    std::span<const BrowserKey> browserKeys) const {
  std::vector<BrowserKey> keys(browserKeys.begin(), browserKeys.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::string> names;
  for (const SessionId& id : holdersOf(keys)) {
    const Shard& shard = shardOf(id);
    const base::MutexLock lock(shard.mutex);
    auto it = shard.sessions.find(id);
    if (it == shard.sessions.end()) continue;
    const SessionRunner& runner = *it->second;
    // The index was read earlier and under other locks, so the runner itself is asked whether it
    // still holds one of the keys. Unbuilt pages were skipped above, having no identity yet. Two
    // sessions signed in under one name give it twice.
    if (runner.ended() || !runner.holdsAnyKey(keys)) continue;
    if (std::string name = runner.identity(); !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Counts pairs, not sessions: one that holds a key and its successor counts as two.
std::size_t SessionRegistry::keyIndexSize() const {
  std::size_t pairs = 0;
  for (const KeyShard& shard : keyShards_) {
    const base::MutexLock lock(shard.mutex);
    pairs += shard.holders.size();
  }
  return pairs;
}

std::chrono::milliseconds SessionRegistry::sweepInterval() const {
  using namespace std::chrono_literals;
  const Settings& s = app_.settings();
  // A quarter of the shorter timeout, kept between 10 milliseconds and 1 second: timeouts of 2 and
  // 60 seconds give 500 milliseconds, 10 and 60 seconds give 1 second instead of 2.5.
  return std::clamp(std::min(s.sessionTimeout, s.silentSessionTimeout) / 4,
                    std::chrono::milliseconds(10), std::chrono::milliseconds(1s));
}

void SessionRegistry::answeredLarge(std::size_t bytes) {
  // The bytes add up until the next sweep, which resets them; a sum below the threshold is not
  // carried over.
  largeAnswerBytes_ += bytes;
}

// What making large answers (rows of long texts) left free stays with the heap's arenas
// otherwise, never used again once the burst of them has passed.
void SessionRegistry::sweep() {
  const bool answeredMuch = largeAnswerBytes_.exchange(0) >= kTrimAfterAnswering;
  if (trimDue_.exchange(false) || answeredMuch) releaseFreeHeap();
  const auto now = std::chrono::steady_clock::now();
  const auto spokenDeadline = now - app_.settings().sessionTimeout;
  const auto silentDeadline = now - app_.settings().silentSessionTimeout;
  std::vector<std::shared_ptr<SessionRunner>> idle;
  std::size_t expired = 0;
  std::vector<std::pair<SessionId, HeldKeys>> expiredKeys;
  for (Shard& shard : shards_) {
    {
      const base::MutexLock lock(shard.mutex);
      std::erase_if(shard.sessions, [&](const auto& entry) REQUIRES(shard.mutex) {
        const SessionRunner& runner = *entry.second;
        // A session that has spoken is measured against the session timeout, a silent one against
        // the silent timeout. Activity exactly at the deadline still keeps it.
        if (runner.lastActivity() >= (runner.spoken() ? spokenDeadline : silentDeadline)) {
          return false;
        }
        unindex(shard, runner.clientAddress(), entry.first);
        idle.push_back(entry.second);
        return true;
      });
      const std::size_t gone =
          std::erase_if(shard.pages, [&](const auto& entry) REQUIRES(shard.mutex) {
            if (entry.second.loadedAt >= silentDeadline) return false;
            unindex(shard, entry.second.clientAddress, entry.first);
            forget(entry.second);
            expiredKeys.emplace_back(entry.first,
                                     HeldKeys{entry.second.browserKey, entry.second.successorKey});
            return true;
          });
      if (gone > 0) shard.pages.rehash(0);  // a flood's buckets would stay otherwise
      expired += gone;
    }
    // Runs between shards, with this one's lock released, and leaves the list empty for the next.
    for (const auto& [id, keys] : std::exchange(expiredKeys, {})) letGoOf(id, keys);
  }
  for (auto& runner : idle) {
    forget(*runner);
    letGoOf(runner->id(), runner->heldKeys());
    runner->end();
  }
  // The ended runners are still held by the list here, so trimming now would miss their memory;
  // the next sweep does it.
  if (idle.size() + expired >= kTrimAfterEnding) trimDue_ = true;
}

void SessionRegistry::scheduleSweep() {
  const base::MutexLock lock(sweepMutex_);
  if (stopped_) return;
  sweepTimer_.expires_after(sweepInterval());
  // The timer fires once and is set again only after the sweep, so scheduled sweeps never overlap.
  // A cancelled wait returns without touching the registry.
  sweepTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    sweep();
    scheduleSweep();
  });
}

}  // namespace ui
