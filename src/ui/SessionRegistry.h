// The live sessions of the process, by id. Lookups lock one shard of the table only, so
// requests of different sessions do not wait for each other.
//
// Sessions are few enough for the process to carry: at most the settings' maxSessions live at
// once, and at most maxSilentSessionsPerAddress of one client address that have not sent an
// event yet (a silent session ends after silentSessionTimeout, a spoken one after
// sessionTimeout without requests).
#pragma once

#include "SessionRunner.h"

#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class SessionRegistry {
 public:
  // `timers` runs the idle sweep and delayed ends; `workers` runs the sessions' handlers.
  SessionRegistry(const Application& app, boost::asio::any_io_executor timers,
                  boost::asio::any_io_executor workers);
  ~SessionRegistry();
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  // A new session with a fresh id of 128 random bits, bound to the browser key and started
  // from `clientAddress`; null, and nothing made, when a limit on sessions is reached.
  std::shared_ptr<SessionRunner> create(const std::string& browserKey,
                                        const std::string& clientAddress);
  // The live session with that id, or null when there is none (or it has ended).
  std::shared_ptr<SessionRunner> find(const std::string& id) const;
  // Forgets a session and ends it, now or after a delay.
  void end(const std::string& id);
  void endAfter(const std::string& id, std::chrono::milliseconds delay);
  // Ends every session (shutdown) and stops the sweep.
  void endAll();
  std::size_t size() const;
  // Whom the live sessions of one browser are signed in as (empty names left out): those
  // that hold the key, as their own or as the successor they were offered.
  std::vector<std::string> identitiesOf(const std::string& browserKey) const;

  // Ends sessions idle for longer than their time-out (silent or spoken); runs by itself
  // every sweepInterval().
  void sweep();
  std::chrono::milliseconds sweepInterval() const;

 private:
  struct Shard {
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<SessionRunner>> sessions;
  };
  Shard& shardOf(const std::string& id) const;
  std::shared_ptr<SessionRunner> take(const std::string& id);
  bool admit(const std::string& clientAddress);
  void releaseSilent(const std::string& clientAddress);
  // Gives back the places of a session that has left the table.
  void forget(SessionRunner& runner);
  void offerSuccessor(const SessionRunner& moved, const std::string& oldKey,
                      const std::string& newKey);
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
};

}  // namespace ui
