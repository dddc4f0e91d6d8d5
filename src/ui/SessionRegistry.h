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
    std::string id;
    std::chrono::sys_seconds startedAt;
  };
  // A new session with a fresh id of 128 random bits, bound to the browser key (32 lower-case
  // hex digits) and started from `clientAddress` now, in the place of a session idle long
  // enough to give its place up when a limit on sessions is reached (see above); nothing, and
  // nothing made, when no session gives its place up. Its session is built when find() first
  // asks for it.
  std::optional<NewPage> create(const std::string& browserKey, const std::string& clientAddress);
  // The live session with that id, built now (starting on its strand, ahead of what is posted
  // to it) when its page has not been asked for before; null when there is none (or it has
  // ended).
  std::shared_ptr<SessionRunner> find(const std::string& id);
  // Whom the first render of a silent page signed its session in as, for the checks of its
  // requests before the session is built. (Only the session, once built, counts for
  // identitiesOf: the stored files route asks that of every session.)
  void signedInAtStart(const std::string& id, const std::string& name);
  // Forgets a session (a silent page too) and ends it, now or after a delay.
  void end(const std::string& id);
  void endAfter(const std::string& id, std::chrono::milliseconds delay);
  // Ends every session (shutdown) and stops the sweep.
  void endAll();
  // The live sessions, silent pages among them.
  std::size_t size() const;
  // Whom the live sessions of one browser are signed in as (empty names left out): those
  // that hold one of its keys, as their own or as the successor they were offered. Keys that
  // are not 32 lower-case hex digits are passed over. One pass over the sessions, however
  // many keys.
  std::vector<std::string> identitiesOf(const std::vector<std::string>& browserKeys) const;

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
    Hex128 browserKey;
    std::optional<Hex128> successorKey;  // offered by another page of the browser
    std::chrono::sys_seconds startedAt;
    std::chrono::steady_clock::time_point loadedAt;
    std::string clientAddress;
    std::string signedInAs;
  };
  using SilentPages = std::unordered_map<Hex128, SilentPage, Hex128Hash>;
  // Keyed by the id's 16 bytes: its text would take a heap block in every entry.
  using Runners = std::unordered_map<Hex128, std::shared_ptr<SessionRunner>, Hex128Hash>;
  struct Shard {
    mutable base::Mutex mutex;
    Runners sessions GUARDED_BY(mutex);
    SilentPages pages GUARDED_BY(mutex);  // each in the shard of its id's text
    // The ids of this shard's sessions and silent pages by client address: where to look for
    // the one of an address that has been idle longest.
    std::unordered_map<std::string, std::vector<Hex128>> idsByAddress GUARDED_BY(mutex);
  };
  Shard& shardOf(const std::string& id) const;
  static void index(Shard& shard, const std::string& clientAddress, const Hex128& id)
      REQUIRES(shard.mutex);
  static void unindex(Shard& shard, const std::string& clientAddress, const Hex128& id)
      REQUIRES(shard.mutex);
  std::shared_ptr<SessionRunner> take(const std::string& id);
  // Holding the shard's lock: the runner of a silent page, started.
  std::shared_ptr<SessionRunner> build(const Hex128& id, const SilentPage& page);
  // Takes a place for a new session of the address, ending another to make room if need be.
  bool admit(const std::string& clientAddress);
  // The session (or silent page) of the address idle longest, if idle for idleBeforeEviction.
  std::optional<Hex128> longestIdleOf(const std::string& clientAddress) const;
  // Ends that session, its place going to a new session of `clientAddress` if the limits then
  // leave it one; whether they did (false too when the session had already left the table).
  bool makeRoom(const Hex128& id, const std::string& clientAddress);
  // Give back the places of a session, or of a silent page, that has left the table.
  void forget(SessionRunner& runner);
  void forget(const SilentPage& page);
  void sessionEnded(const Hex128& id) override;
  void sessionSpoke(SessionRunner& runner) override;
  // Every other session bound to the old key hears of the new one.
  void browserKeyChanged(const SessionRunner& moved, const std::string& oldKey,
                         const std::string& newKey) override;
  std::vector<std::string> browserSignedInAs(const std::string& key) const override;
  void answeredLarge(std::size_t bytes) override;
  void scheduleSweep();

  const Application& app_;
  boost::asio::any_io_executor timers_;
  boost::asio::any_io_executor workers_;
  mutable std::array<Shard, 32> shards_;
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
