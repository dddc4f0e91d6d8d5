/*
 * Keeps the sessions of all visitors, spread over shards with a lock each, as far as SessionPlaces
 * gives room. create() takes a place and stores only a small SilentPage; the first find() for its
 * id builds the SessionRunner. An id is in pages or in sessions, not both, and in idsByAddress as
 * long as it is in either. Whoever removes an entry under the lock also gives its place back or
 * hands it on, once, and ends a runner only after releasing the lock. A chain of timer waits
 * sweeps out those idle too long.
 */
#include "SessionRegistry.h"

#include "Random.h"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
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

// Hashes the id's text, so a caller holding a Hex128 must pass text(); parse() takes only that one
// spelling, so both give the same shard.
SessionRegistry::Shard& SessionRegistry::shardOf(const std::string& id) const {
  return shards_[std::hash<std::string>{}(id) % shards_.size()];
}

void SessionRegistry::index(Shard& shard, const std::string& clientAddress, const Hex128& id) {
  shard.idsByAddress[clientAddress].push_back(id);
}

// Fills the gap with the last id instead of shifting, so the order of an address's ids means
// nothing. An address left without ids is dropped, or the map would grow with past visitors.
void SessionRegistry::unindex(Shard& shard, const std::string& clientAddress, const Hex128& id) {
  auto at = shard.idsByAddress.find(clientAddress);
  if (at == shard.idsByAddress.end()) return;
  std::vector<Hex128>& ids = at->second;
  if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) {
    *it = ids.back();
    ids.pop_back();
  }
  if (ids.empty()) shard.idsByAddress.erase(at);
}

// Empty when there is no place for the address; throws for a malformed key before a place is
// taken.
std::optional<SessionRegistry::NewPage> SessionRegistry::create(const std::string& browserKey,
                                                                const std::string& clientAddress) {
  const std::optional<Hex128> key = Hex128::parse(browserKey);
  if (!key) throw std::invalid_argument("a browser key is 32 lower-case hex digits");
  if (!admit(clientAddress)) return std::nullopt;
  NewPage made{randomHex(16),
               std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
  SilentPage page{
      *key, std::nullopt, made.startedAt, std::chrono::steady_clock::now(), clientAddress, {}};
  // 16 random bytes give 32 hex digits, so parse() cannot fail here. admit() came before the lock
  // below because it locks shards itself.
  const Hex128 id = *Hex128::parse(made.id);
  Shard& shard = shardOf(made.id);
  const base::MutexLock lock(shard.mutex);
  index(shard, clientAddress, id);
  shard.pages.emplace(id, std::move(page));
  return made;
}

// find() calls this with the shard locked. start() comes last, once the runner has the key offer,
// the name and its owner.
std::shared_ptr<SessionRunner> SessionRegistry::build(const Hex128& id, const SilentPage& page) {
  auto runner = std::make_shared<SessionRunner>(app_, id, page.browserKey, page.clientAddress,
                                                workers_, page.startedAt);
  if (page.successorKey) runner->offerSuccessor(page.browserKey, *page.successorKey);
  runner->signedInAtStart(page.signedInAs);
  runner->setOwner(*this);
  runner->start();
  return runner;
}

// Works only while the id is still a page; build() passes the name on. Later, or for an unknown
// id, it does nothing.
void SessionRegistry::signedInAtStart(const std::string& id, const std::string& name) {
  const std::optional<Hex128> pageId = Hex128::parse(id);
  if (!pageId) return;
  Shard& shard = shardOf(id);
  const base::MutexLock lock(shard.mutex);
  if (auto it = shard.pages.find(*pageId); it != shard.pages.end()) it->second.signedInAs = name;
}

// An empty `yielding` means a plain refusal. Otherwise that address's longest-idle session gives
// up its place; a lost race, or an exchange() that fails, leads to another attempt.
bool SessionRegistry::admit(const std::string& clientAddress) {
  for (int attempt = 0; attempt < kRoomAttempts; ++attempt) {
    const SessionPlaces::Taken taken = places_.take(clientAddress);
    if (taken.taken) return true;
    if (taken.yielding.empty()) return false;
    const std::optional<Hex128> idle = longestIdleOf(taken.yielding);
    if (!idle) return false;
    if (makeRoom(*idle, clientAddress)) return true;
  }
  return false;
}

// One shard at a time: an address's sessions are spread over all of them, and a request of a
// session waits for no more than one shard's share of the address.
std::optional<Hex128> SessionRegistry::longestIdleOf(const std::string& clientAddress) const {
  // Only sessions idle for at least idleBeforeEviction qualify, and the bound tightens with each
  // find: with 60 s, sessions idle 50, 90 and 120 s leave the last.
  auto activeBy = std::chrono::steady_clock::now() - app_.settings().idleBeforeEviction;
  std::optional<Hex128> found;
  for (const Shard& shard : shards_) {
    const base::MutexLock lock(shard.mutex);
    auto at = shard.idsByAddress.find(clientAddress);
    if (at == shard.idsByAddress.end()) continue;
    for (const Hex128& id : at->second) {
      std::chrono::steady_clock::time_point active;
      if (auto page = shard.pages.find(id); page != shard.pages.end()) {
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

// False when the id has gone meanwhile or exchange() gives no place; in the second case the idle
// session is ended all the same.
bool SessionRegistry::makeRoom(const Hex128& id, const std::string& clientAddress) {
  Shard& shard = shardOf(id.text());
  std::shared_ptr<SessionRunner> runner;
  bool placed = false;
  {
    const base::MutexLock lock(shard.mutex);
    if (auto page = shard.pages.extract(id)) {
      unindex(shard, page.mapped().clientAddress, id);
      placed = places_.exchange(page.mapped().clientAddress, true, clientAddress);
    } else if (auto session = shard.sessions.extract(id)) {
      runner = std::move(session.mapped());
      unindex(shard, runner->clientAddress(), id);
      placed = places_.exchange(runner->clientAddress(), runner->endSilence(), clientAddress);
    } else {
      return false;
    }
  }
  if (runner) runner->end();
  return placed;
}

void SessionRegistry::forget(SessionRunner& runner) {
  places_.release(runner.clientAddress(), runner.endSilence());
}

// A page never had a runner, so it is released as silent, which is the `true`.
void SessionRegistry::forget(const SilentPage& page) {
  places_.release(page.clientAddress, true);
}

void SessionRegistry::sessionEnded(const Hex128& id) {
  endAfter(id.text(), app_.settings().terminateGrace);
}

void SessionRegistry::sessionSpoke(SessionRunner& runner) {
  places_.spoke(runner.clientAddress());
}

// Every other session bound to the old key may be a page of the same browser, which sends the
// new key from now on. (A session that someone else started with that key gets the offer too,
// but cannot present the new key.)
void SessionRegistry::browserKeyChanged(const SessionRunner& moved, const std::string& oldKey,
                                        const std::string& newKey) {
  browsers_.moved(oldKey, newKey, moved.identity());
  const std::optional<Hex128> old = Hex128::parse(oldKey), fresh = Hex128::parse(newKey);
  if (!old || !fresh) return;
  for (Shard& shard : shards_) {
    const base::MutexLock lock(shard.mutex);
    for (auto& [id, runner] : shard.sessions) {
      if (runner.get() != &moved) runner->offerSuccessor(*old, *fresh);
    }
    for (auto& [id, page] : shard.pages) {
      // Also follows a chain: a page made with key A and offered B takes C when B changes to C.
      // build() offers it to the runner.
      if (page.browserKey == *old || page.successorKey == *old) page.successorKey = *fresh;
    }
  }
}

std::vector<std::string> SessionRegistry::browserSignedInAs(const std::string& key) const {
  return browsers_.namesOf(key);
}

std::shared_ptr<SessionRunner> SessionRegistry::find(const std::string& id) {
  const std::optional<Hex128> key = Hex128::parse(id);
  if (!key) return nullptr;
  Shard& shard = shardOf(id);
  const base::MutexLock lock(shard.mutex);
  // The lock is held from this lookup to the emplace, or two requests could each build a runner.
  // The index entry stays, since id and address do not change.
  if (auto it = shard.sessions.find(*key); it != shard.sessions.end()) return it->second;
  auto page = shard.pages.extract(*key);
  if (!page) return nullptr;
  auto runner = build(*key, page.mapped());
  shard.sessions.emplace(*key, runner);
  return runner;
}

std::shared_ptr<SessionRunner> SessionRegistry::take(const std::string& id) {
  const std::optional<Hex128> key = Hex128::parse(id);
  if (!key) return nullptr;
  Shard& shard = shardOf(id);
  const base::MutexLock lock(shard.mutex);
  // A page leaves here without a runner, so the result is then null: there is nothing to end.
  if (auto page = shard.pages.extract(*key)) {
    unindex(shard, page.mapped().clientAddress, *key);
    forget(page.mapped());
  }
  auto it = shard.sessions.find(*key);
  if (it == shard.sessions.end()) return nullptr;
  auto runner = std::move(it->second);
  shard.sessions.erase(it);
  unindex(shard, runner->clientAddress(), *key);
  forget(*runner);
  return runner;
}

void SessionRegistry::end(const std::string& id) {
  if (auto runner = take(id)) runner->end();
}

void SessionRegistry::endAfter(const std::string& id, std::chrono::milliseconds delay) {
  if (stopped_) return end(id);
  auto timer = std::make_shared<boost::asio::steady_timer>(timers_, delay);
  // The handler holds the timer, which would otherwise be destroyed, and its wait cancelled, on
  // return. It ignores the error code, so a cancelled wait still ends the session.
  timer->async_wait([this, id, timer](const boost::system::error_code&) { end(id); });
}

void SessionRegistry::endAll() {
  {
    // scheduleSweep() checks stopped_ under the same lock, so no sweep is scheduled after this.
    const base::MutexLock lock(sweepMutex_);
    stopped_ = true;
    sweepTimer_.cancel();
  }
  for (Shard& shard : shards_) {
    Runners sessions;
    SilentPages pages;
    {
      const base::MutexLock lock(shard.mutex);
      sessions.swap(shard.sessions);
      pages.swap(shard.pages);
      shard.idsByAddress.clear();
    }
    for (const auto& [id, page] : pages) forget(page);
    for (auto& [id, runner] : sessions) {
      forget(*runner);
      runner->end();
    }
  }
}

// Shards are counted one after another, so the sum is not a snapshot while sessions come and go.
std::size_t SessionRegistry::size() const {
  std::size_t n = 0;
  for (const Shard& shard : shards_) {
    const base::MutexLock lock(shard.mutex);
    n += shard.sessions.size() + shard.pages.size();
  }
  return n;
}

// Pages are not looked at, only sessions that have not ended. A name is added once per session, so
// it may repeat.
std::vector<std::string> SessionRegistry::identitiesOf(
    const std::vector<std::string>& browserKeys) const {
  std::vector<Hex128> keys;
  for (const std::string& text : browserKeys) {
    if (const auto key = Hex128::parse(text)) keys.push_back(*key);
  }
  std::vector<std::string> names;
  if (keys.empty()) return names;
  std::sort(keys.begin(), keys.end());
  for (const Shard& shard : shards_) {
    const base::MutexLock lock(shard.mutex);
    for (const auto& [id, runner] : shard.sessions) {
      if (runner->ended() || !runner->holdsAnyKey(keys)) continue;
      if (std::string name = runner->identity(); !name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

// A quarter of the shorter time-out, kept within 10 ms and 1 s: 2 s gives 500 ms, 30 s gives 1 s
// rather than 7.5 s.
std::chrono::milliseconds SessionRegistry::sweepInterval() const {
  using namespace std::chrono_literals;
  const Settings& s = app_.settings();
  return std::clamp(std::min(s.sessionTimeout, s.silentSessionTimeout) / 4,
                    std::chrono::milliseconds(10), std::chrono::milliseconds(1s));
}

void SessionRegistry::answeredLarge(std::size_t bytes) {
  largeAnswerBytes_ += bytes;
}

// What making large answers (rows of long texts) left free stays with the heap's arenas
// otherwise, never used again once the burst of them has passed.
void SessionRegistry::sweep() {
  // Read and reset before the test below, whose || would skip it when a trim is due; so the count
  // covers one interval.
  const bool answeredMuch = largeAnswerBytes_.exchange(0) >= kTrimAfterAnswering;
  if (trimDue_.exchange(false) || answeredMuch) releaseFreeHeap();
  const auto now = std::chrono::steady_clock::now();
  const auto spokenDeadline = now - app_.settings().sessionTimeout;
  const auto silentDeadline = now - app_.settings().silentSessionTimeout;
  std::vector<std::shared_ptr<SessionRunner>> idle;
  std::size_t expired = 0;
  for (Shard& shard : shards_) {
    const base::MutexLock lock(shard.mutex);
    std::erase_if(shard.sessions, [&](const auto& entry) REQUIRES(shard.mutex) {
      const SessionRunner& runner = *entry.second;
      // A session that has spoken gets sessionTimeout, a silent one silentSessionTimeout; activity
      // exactly at the deadline still counts.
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
          return true;
        });
    if (gone > 0) shard.pages.rehash(0);  // a flood's buckets would stay otherwise
    expired += gone;
  }
  for (auto& runner : idle) {
    forget(*runner);
    runner->end();
  }
  // Left to the next sweep, since `idle` still holds the runners here and their memory is not free
  // yet. 200 runners and 56 pages reach the 256.
  if (idle.size() + expired >= kTrimAfterEnding) trimDue_ = true;
}

// Each wait starts the next after its sweep, so the chain's sweeps never overlap. endAll() breaks
// it by cancelling the wait, or through stopped_ if a sweep is running then.
void SessionRegistry::scheduleSweep() {
  const base::MutexLock lock(sweepMutex_);
  if (stopped_) return;
  sweepTimer_.expires_after(sweepInterval());
  sweepTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    sweep();
    scheduleSweep();
  });
}

}  // namespace ui
