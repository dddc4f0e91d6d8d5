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

void releaseFreeHeap() {
  malloc_trim(0);
}

}  // namespace

SessionRegistry::SessionRegistry(const Application& app, boost::asio::any_io_executor timers,
                                 boost::asio::any_io_executor workers)
    : app_(app), timers_(timers), workers_(std::move(workers)), sweepTimer_(timers) {
  scheduleSweep();
}

SessionRegistry::~SessionRegistry() {
  endAll();
}

SessionRegistry::Shard& SessionRegistry::shardOf(const std::string& id) const {
  return shards_[std::hash<std::string>{}(id) % shards_.size()];
}

std::optional<SessionRegistry::NewPage> SessionRegistry::create(const std::string& browserKey,
                                                                const std::string& clientAddress) {
  const std::optional<Hex128> key = Hex128::parse(browserKey);
  if (!key) throw std::invalid_argument("a browser key is 32 lower-case hex digits");
  if (!admit(clientAddress)) return std::nullopt;
  NewPage made{randomHex(16),
               std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
  SilentPage page{
      *key, std::nullopt, made.startedAt, std::chrono::steady_clock::now(), clientAddress, {}};
  Shard& shard = shardOf(made.id);
  std::lock_guard lock(shard.mutex);
  shard.pages.emplace(*Hex128::parse(made.id), std::move(page));
  return made;
}

std::shared_ptr<SessionRunner> SessionRegistry::build(const Hex128& id, const SilentPage& page) {
  auto runner = std::make_shared<SessionRunner>(app_, id, page.browserKey, page.clientAddress,
                                                workers_, page.startedAt);
  if (page.successorKey) runner->offerSuccessor(page.browserKey, *page.successorKey);
  runner->signedInAtStart(page.signedInAs);
  runner->setOwner(*this);
  runner->start();
  return runner;
}

void SessionRegistry::signedInAtStart(const std::string& id, const std::string& name) {
  const std::optional<Hex128> pageId = Hex128::parse(id);
  if (!pageId) return;
  Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
  if (auto it = shard.pages.find(*pageId); it != shard.pages.end()) it->second.signedInAs = name;
}

// Takes a place in the total and one among the address's silent sessions, or none.
bool SessionRegistry::admit(const std::string& clientAddress) {
  const Settings& settings = app_.settings();
  if (live_.fetch_add(1) >= settings.maxSessions) {
    --live_;
    return false;
  }
  std::lock_guard lock(silentMutex_);
  std::size_t& silent = silentByAddress_[clientAddress];
  if (silent >= settings.maxSilentSessionsPerAddress) {
    if (silent == 0) silentByAddress_.erase(clientAddress);
    --live_;
    return false;
  }
  ++silent;
  return true;
}

void SessionRegistry::releaseSilent(const std::string& clientAddress) {
  std::lock_guard lock(silentMutex_);
  auto it = silentByAddress_.find(clientAddress);
  if (it == silentByAddress_.end()) return;
  if (--it->second == 0) silentByAddress_.erase(it);
}

void SessionRegistry::forget(SessionRunner& runner) {
  if (runner.endSilence()) releaseSilent(runner.clientAddress());
  --live_;
}

void SessionRegistry::forget(const SilentPage& page) {
  releaseSilent(page.clientAddress);
  --live_;
}

void SessionRegistry::sessionEnded(const Hex128& id) {
  endAfter(id.text(), app_.settings().terminateGrace);
}

void SessionRegistry::sessionSpoke(SessionRunner& runner) {
  releaseSilent(runner.clientAddress());
}

// Every other session bound to the old key may be a page of the same browser, which sends the
// new key from now on. (A session that someone else started with that key gets the offer too,
// but cannot present the new key.)
void SessionRegistry::browserKeyChanged(const SessionRunner& moved, const std::string& oldKey,
                                        const std::string& newKey) {
  const std::optional<Hex128> old = Hex128::parse(oldKey), fresh = Hex128::parse(newKey);
  if (!old || !fresh) return;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (auto& [id, runner] : shard.sessions) {
      if (runner.get() != &moved) runner->offerSuccessor(*old, *fresh);
    }
    for (auto& [id, page] : shard.pages) {
      if (page.browserKey == *old || page.successorKey == *old) page.successorKey = *fresh;
    }
  }
}

std::shared_ptr<SessionRunner> SessionRegistry::find(const std::string& id) {
  const std::optional<Hex128> key = Hex128::parse(id);
  if (!key) return nullptr;
  Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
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
  std::lock_guard lock(shard.mutex);
  if (auto page = shard.pages.extract(*key)) forget(page.mapped());
  auto it = shard.sessions.find(*key);
  if (it == shard.sessions.end()) return nullptr;
  auto runner = std::move(it->second);
  shard.sessions.erase(it);
  forget(*runner);
  return runner;
}

void SessionRegistry::end(const std::string& id) {
  if (auto runner = take(id)) runner->end();
}

void SessionRegistry::endAfter(const std::string& id, std::chrono::milliseconds delay) {
  if (stopped_) return end(id);
  auto timer = std::make_shared<boost::asio::steady_timer>(timers_, delay);
  timer->async_wait([this, id, timer](const boost::system::error_code&) { end(id); });
}

void SessionRegistry::endAll() {
  {
    std::lock_guard lock(sweepMutex_);
    stopped_ = true;
    sweepTimer_.cancel();
  }
  for (Shard& shard : shards_) {
    Runners sessions;
    SilentPages pages;
    {
      std::lock_guard lock(shard.mutex);
      sessions.swap(shard.sessions);
      pages.swap(shard.pages);
    }
    for (const auto& [id, page] : pages) forget(page);
    for (auto& [id, runner] : sessions) {
      forget(*runner);
      runner->end();
    }
  }
}

std::size_t SessionRegistry::size() const {
  std::size_t n = 0;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    n += shard.sessions.size() + shard.pages.size();
  }
  return n;
}

std::vector<std::string> SessionRegistry::identitiesOf(const std::string& browserKey) const {
  std::vector<std::string> names;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (const auto& [id, runner] : shard.sessions) {
      if (runner->ended() || !runner->holdsKey(browserKey)) continue;
      if (std::string name = runner->identity(); !name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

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
  const bool answeredMuch = largeAnswerBytes_.exchange(0) >= kTrimAfterAnswering;
  if (trimDue_.exchange(false) || answeredMuch) releaseFreeHeap();
  const auto now = std::chrono::steady_clock::now();
  const auto spokenDeadline = now - app_.settings().sessionTimeout;
  const auto silentDeadline = now - app_.settings().silentSessionTimeout;
  std::vector<std::shared_ptr<SessionRunner>> idle;
  std::size_t expired = 0;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    std::erase_if(shard.sessions, [&](const auto& entry) {
      const SessionRunner& runner = *entry.second;
      if (runner.lastActivity() >= (runner.spoken() ? spokenDeadline : silentDeadline)) {
        return false;
      }
      idle.push_back(entry.second);
      return true;
    });
    const std::size_t gone = std::erase_if(shard.pages, [&](const auto& entry) {
      if (entry.second.loadedAt >= silentDeadline) return false;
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
  if (idle.size() + expired >= kTrimAfterEnding) trimDue_ = true;
}

void SessionRegistry::scheduleSweep() {
  std::lock_guard lock(sweepMutex_);
  if (stopped_) return;
  sweepTimer_.expires_after(sweepInterval());
  sweepTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    sweep();
    scheduleSweep();
  });
}

}  // namespace ui
