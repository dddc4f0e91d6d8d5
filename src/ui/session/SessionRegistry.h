// The live sessions of the process, by id. Lookups lock one shard of the table only, so
// requests of different sessions do not wait for each other.
//
// Sessions are few enough for the process to carry: at most the settings' maxSessions live at
// once, at most maxSessionsPerAddress of one client address, and at most
// maxSilentSessionsPerAddress of one address that have not sent an event yet (a silent session
// ends after silentSessionTimeout, a spoken one after sessionTimeout without requests). So that
// one address that holds many cannot keep everybody else out until they time out, a new session
// past the first two limits ends the longest-idle session of its own address or, when the
// table is full, of the address that holds the most, and takes its place; its page then gets the
// invalid-session page, as the page of a session that timed out does.
//
// A new session is at first only what its page was made from (a silent page: its id, browser
// key, client address and start time), since most loaded pages that never speak are crawlers,
// probes and link previews. Its runner and the session proper are built when a request first
// names it, and the session then renders from the page's start time what the page shows.
//
// The sessions and silent pages are also indexed by the browser keys they hold (their own and
// the successor they were offered), so that what one browser's keys reach is found without
// looking at every session: every private download asks it, every sign-in moves a key.
#pragma once

#include "BrowserHistory.h"
#include "Hex128.h"
#include "SessionPlaces.h"
#include "SessionRunner.h"

#include "base/Mutex.h"

#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class SessionRegistry final : private SessionRunner::Owner {
 public:
  // `timers` runs the idle sweep and delayed ends; `workers` runs the sessions' handlers.
  SessionRegistry(const Application& app, boost::asio::any_io_executor timers,
                  boost::asio::any_io_executor workers);
  ~SessionRegistry();
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  // What the page of a new session is made from.
  struct NewPage {
    SessionId id;
    std::chrono::sys_seconds startedAt;
  };
  // A new session with a fresh id of 128 random bits, bound to the browser key and started
  // from `clientAddress` now, in the place of a session idle long enough to give its place up
  // when a limit on sessions is reached (see above); nothing, and nothing made, when no
  // session gives its place up. Its session is built when find() first asks for it.
  std::optional<NewPage> create(const BrowserKey& browserKey, const std::string& clientAddress);
  // The live session with that id, built now (starting on the workers, ahead of what is posted
  // to it) when its page has not been asked for before; null when there is none (or it has
  // ended).
  std::shared_ptr<SessionRunner> find(const SessionId& id);
  // Whom the first render of a silent page signed its session in as, for the checks of its
  // requests before the session is built. (Only the session, once built, counts for
  // identitiesOf: the stored files route asks that of every session.)
  void signedInAtStart(const SessionId& id, const std::string& name);
  // Forgets a session (a silent page too) and ends it, now or after a delay.
  void end(const SessionId& id);
  void endAfter(const SessionId& id, std::chrono::milliseconds delay);
  // Ends every session (shutdown) and stops the sweep.
  void endAll();
  // The live sessions, silent pages among them.
  std::size_t size() const;
  // Whom the live sessions of one browser are signed in as (empty names left out), each
  // session once: those that hold one of its keys, as their own or as the successor they were
  // offered. Looks only at the sessions that the index has for those keys.
  std::vector<std::string> identitiesOf(std::span<const BrowserKey> browserKeys) const;
  // The pairs of browser key and session in the index behind identitiesOf(): one for each live
  // session and silent page, and one more for each that holds an offered successor.
  std::size_t keyIndexSize() const;

  // Ends sessions idle for longer than their time-out (silent or spoken); runs by itself
  // every sweepInterval(). Hands the heap's free memory back to the system one sweep after one
  // that ended many (a flood's), once their runners have let go of them, and after sessions
  // made large answers of kTrimAfterAnswering bytes in all since the last sweep.
  void sweep();
  std::chrono::milliseconds sweepInterval() const;
  static constexpr std::size_t kTrimAfterAnswering = std::size_t{4} * 1024 * 1024;

 private:
  // A session whose page has not been asked for since it was loaded.
  struct SilentPage {
    BrowserKey browserKey;
    std::optional<BrowserKey> successorKey;  // offered by another page of the browser
    std::chrono::sys_seconds startedAt;
    std::chrono::steady_clock::time_point loadedAt;
    std::string clientAddress;
    std::string signedInAs;
  };
  using SilentPages = std::unordered_map<SessionId, SilentPage, Hex128Hash>;
  // Keyed by the id's 16 bytes: its text would take a heap block in every entry.
  using Runners = std::unordered_map<SessionId, std::shared_ptr<SessionRunner>, Hex128Hash>;
  struct Shard {
    mutable base::Mutex mutex;
    Runners sessions GUARDED_BY(mutex);
    SilentPages pages GUARDED_BY(mutex);  // each in the shard of its id
    // The ids of this shard's sessions and silent pages by client address: where to look for
    // the one of an address that has been idle longest.
    std::unordered_map<std::string, std::vector<SessionId>> idsByAddress GUARDED_BY(mutex);
  };
  // The ids of the sessions and silent pages that hold each browser key of the shard, as their
  // own or as their successor: every such pair is here while the session is in the table and
  // holds the key (a pair may stay a moment longer: lookups check the session itself). A key
  // shard's lock is taken before a shard's, never the other way round, and one at a time.
  struct KeyShard {
    mutable base::Mutex mutex;
    std::unordered_multimap<BrowserKey, SessionId, Hex128Hash> holders GUARDED_BY(mutex);
  };
  using HeldKeys = BrowserKeyState::Held;
  Shard& shardOf(const SessionId& id) const;
  KeyShard& keysOf(const BrowserKey& key) const;
  static void hold(KeyShard& keys, const BrowserKey& key, const SessionId& id) REQUIRES(keys.mutex);
  static void letGo(KeyShard& keys, const BrowserKey& key, const SessionId& id)
      REQUIRES(keys.mutex);
  // Takes the index's pairs of a session that holds `keys` no more (or has left the table).
  void letGoOf(const SessionId& id, std::span<const BrowserKey> keys);
  void letGoOf(const SessionId& id, const HeldKeys& keys);
  // The ids that the index has for the keys, each once.
  std::vector<SessionId> holdersOf(std::span<const BrowserKey> keys) const;
  static void index(Shard& shard, const std::string& clientAddress, const SessionId& id)
      REQUIRES(shard.mutex);
  static void unindex(Shard& shard, const std::string& clientAddress, const SessionId& id)
      REQUIRES(shard.mutex);
  std::shared_ptr<SessionRunner> take(const SessionId& id);
  // Holding the shard's lock: the runner of a silent page, started.
  std::shared_ptr<SessionRunner> build(const SessionId& id, const SilentPage& page);
  // Takes a place for a new session of the address, ending another to make room if need be.
  bool admit(const std::string& clientAddress);
  // The session (or silent page) of the address idle longest, if idle for idleBeforeEviction.
  std::optional<SessionId> longestIdleOf(const std::string& clientAddress) const;
  // Ends that session, its place going to a new session of `clientAddress` if the limits then
  // leave it one; whether they did (false too when the session had already left the table).
  bool makeRoom(const SessionId& id, const std::string& clientAddress);
  // Give back the places of a session, or of a silent page, that has left the table.
  void forget(SessionRunner& runner);
  void forget(const SilentPage& page);
  void sessionEnded(const SessionId& id) override;
  void sessionSpoke(SessionRunner& runner) override;
  void browserKeysLeft(const SessionRunner& runner, std::span<const BrowserKey> keys) override;
  // Every other session bound to the old key hears of the new one.
  void browserKeyChanged(const SessionRunner& moved, const BrowserKey& oldKey,
                         const BrowserKey& newKey) override;
  // Holding the key shard of `newKey`: offers `newKey` to the session or silent page `id` if it
  // holds `oldKey`; returns the successor it replaced.
  std::optional<BrowserKey> offer(const SessionId& id, const BrowserKey& oldKey,
                                  const BrowserKey& newKey, KeyShard& newKeys)
      REQUIRES(newKeys.mutex);
  std::vector<std::string> browserSignedInAs(const BrowserKey& key) const override;
  void answeredLarge(std::size_t bytes) override;
  void scheduleSweep();

  const Application& app_;
  boost::asio::any_io_executor timers_;
  boost::asio::any_io_executor workers_;
  mutable std::array<Shard, 32> shards_;
  mutable std::array<KeyShard, 32> keyShards_;
  // Taken under a shard's lock where a session leaves the table, never the other way round.
  SessionPlaces places_;
  // The sweep re-arms its timer on a worker while endAll() may cancel it on another thread; an
  // Asio timer is not safe for concurrent use, so both hold sweepMutex_.
  base::Mutex sweepMutex_;
  boost::asio::steady_timer sweepTimer_ GUARDED_BY(sweepMutex_);
  std::atomic<bool> stopped_ = false;  // set under sweepMutex_
  std::atomic<bool> trimDue_ = false;
  BrowserHistory browsers_;
  std::atomic<std::size_t> largeAnswerBytes_ = 0;  // since the last sweep
};

}  // namespace ui
