// The live sessions of the process, by id. Lookups lock one shard of the table only, so
// requests of different sessions do not wait for each other.
//
// Sessions are few enough for the process to carry: at most the settings' maxSessions live at
// once, and at most maxSilentSessionsPerAddress of one client address that have not sent an
// event yet (a silent session ends after silentSessionTimeout, a spoken one after
// sessionTimeout without requests).
//
// A new session is at first only what its page was made from (a silent page: its id, browser
// key, client address and start time), since most loaded pages that never speak are crawlers,
// probes and link previews. Its runner and the session proper are built when a request first
// names it, and the session then renders from the page's start time what the page shows.
#pragma once

#include "Hex128.h"
#include "SessionRunner.h"

#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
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
  // hex digits) and started from `clientAddress` now; nothing, and nothing made, when a limit on
  // sessions is reached. Its session is built when find() first asks for it.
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
  // that hold the key, as their own or as the successor they were offered.
  std::vector<std::string> identitiesOf(const std::string& browserKey) const;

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
    mutable std::mutex mutex;
    Runners sessions;
    SilentPages pages;  // each in the shard of its id's text
  };
  Shard& shardOf(const std::string& id) const;
  std::shared_ptr<SessionRunner> take(const std::string& id);
  // Holding the shard's lock: the runner of a silent page, started.
  std::shared_ptr<SessionRunner> build(const Hex128& id, const SilentPage& page);
  bool admit(const std::string& clientAddress);
  void releaseSilent(const std::string& clientAddress);
  // Give back the places of a session, or of a silent page, that has left the table.
  void forget(SessionRunner& runner);
  void forget(const SilentPage& page);
  void sessionEnded(const Hex128& id) override;
  void sessionSpoke(SessionRunner& runner) override;
  // Every other session bound to the old key hears of the new one.
  void browserKeyChanged(const SessionRunner& moved, const std::string& oldKey,
                         const std::string& newKey) override;
  void answeredLarge(std::size_t bytes) override;
  void scheduleSweep();

  const Application& app_;
  boost::asio::any_io_executor timers_;
  boost::asio::any_io_executor workers_;
  mutable std::array<Shard, 32> shards_;
  std::atomic<std::size_t> live_ = 0;
  std::mutex silentMutex_;
  std::unordered_map<std::string, std::size_t> silentByAddress_;
  // The sweep re-arms its timer on a worker while endAll() may cancel it on another thread; an
  // Asio timer is not safe for concurrent use, so both hold sweepMutex_.
  std::mutex sweepMutex_;
  boost::asio::steady_timer sweepTimer_;
  std::atomic<bool> stopped_ = false;  // set under sweepMutex_
  std::atomic<bool> trimDue_ = false;
  std::atomic<std::size_t> largeAnswerBytes_ = 0;  // since the last sweep
};

}  // namespace ui
