// The server module: the process's settings, shared read-only by every session.
#pragma once

#include "ui/Application.h"

#include "base/NodeLock.h"
#include "store/ConnectionPool.h"
#include "ui/session/Session.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

struct AccountDefences;

// Threads that hash passwords unless the operator says otherwise: one per core this process may
// run on. And the hashes that may wait for them: 64 for each.
unsigned defaultHashThreads();
std::size_t defaultHashQueue();

// What an operator may set on the command line or in the environment.
struct ServerConfig {
  std::uint16_t port = 80;
  std::filesystem::path root;  // holds files/, cache/ and temp/
  // This process's name among several that share the root behind a load balancer (empty:
  // the only process of the root): the route cookie's value, and cache/<node>/ and
  // temp/<node>/ are its own.
  std::string node;
  std::filesystem::path database = "db.sqlite3";  // or a postgresql:// URI
  std::string mmsHost;  // the media server of video-on-demand entries: host name or IP address
  // Uploads: the largest file taken (none: any size), and the room that must stay free on the
  // cache folder's and the files folder's file systems once a file has arrived.
  std::optional<std::uint64_t> uploadSizeLimit;
  std::uint64_t freeSpaceReserve = std::uint64_t{1} << 30;
  // Seconds a resumable upload that no request names is kept; see ui::Settings.
  std::uint32_t uploadExpirySeconds =
      static_cast<std::uint32_t>(ui::Settings{}.uploadExpiry.count());
  // Connections to the database that every session and files/ share.
  std::size_t databasePool = defaultDatabasePool();
  // Limits of sessions; see ui::Settings.
  std::size_t maxSessions = ui::Settings{}.maxSessions;
  std::size_t maxSessionsPerAddress = ui::Settings{}.maxSessionsPerAddress;
  std::size_t maxSilentSessionsPerAddress = ui::Settings{}.maxSilentSessionsPerAddress;
  std::uint32_t silentSessionSeconds = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(ui::Settings{}.silentSessionTimeout)
          .count());

  // Twice the cores this process may run on, at least 4.
  static std::size_t defaultDatabasePool();
  // Password hashing: threads of its own (at most one per core, below the workers' priority), and
  // how many hashes may wait for them before sign-ins and registrations are refused as too
  // frequent.
  unsigned hashThreads = defaultHashThreads();
  std::size_t hashQueue = defaultHashQueue();
  // Accounts that one client address may register per hour (0: no limit).
  unsigned registrationsPerHour = 10;
  // Closed: the registration dialog still opens but adds no account; the administrator adds
  // them with `netdisk user add`.
  bool registrationOpen = true;
  // The fewest characters (code points) that a registration's password may have (0: any, the
  // empty one too).
  std::size_t minPasswordLength = 0;
};

class TUniServerModule : public ui::Application {
 public:
  // Creates the cache, temporary and files folders below the root where they are missing, and
  // empties this process's cache and temporary folders: whatever is in them belongs to sessions
  // of an earlier process of the same node, all of which are gone (partial uploads of a killed
  // process, too). Before that takes the node's lock (see base::NodeLock), held for the module's
  // life, waiting up to 30 s for a `check --clean-caches` that holds it. Throws
  // std::invalid_argument for a node name that cannot be used, std::runtime_error when the lock
  // cannot be taken.
  explicit TUniServerModule(ServerConfig config);
  ~TUniServerModule() override;

  const ui::Settings& settings() const override { return settings_; }
  std::unique_ptr<ui::SessionModule> createModule(ui::Session& session) const override;
  ui::Form& createMainForm(ui::Session& session) const override;

  // Names the class of every session's main form.
  template <class F>
  void registerMainForm() {
    mainForm_ = [](ui::Session& session) -> ui::Form& { return session.form<F>(); };
  }

  const ServerConfig& config() const { return config_; }
  // Where uploaded files are kept, one sub-folder per category.
  std::filesystem::path filesFolder() const { return config_.root / "files"; }
  // This process's own folders: the sessions' upload caches, and scratch files.
  std::filesystem::path cacheFolder() const { return ownFolder("cache"); }
  std::filesystem::path tempFolder() const { return ownFolder("temp"); }
  // The connections to the database, shared by the whole process.
  const std::shared_ptr<store::ConnectionPool>& databasePool() const { return pool_; }

  using Clock = std::chrono::system_clock;
  // The time that stored names and entry dates are taken from: the system clock unless a test
  // has set another before any session runs.
  Clock::time_point now() const { return clock_ ? clock_() : Clock::now(); }
  void setClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }
  // The password hashing pool and the limits on sign-in and registration attempts.
  AccountDefences& accountDefences() const { return *accountDefences_; }

 private:
  // <root>/<name>, or <root>/<name>/<node> with a node.
  std::filesystem::path ownFolder(const char* name) const;

  ServerConfig config_;
  base::NodeLock nodeLock_;
  ui::Settings settings_;
  std::shared_ptr<store::ConnectionPool> pool_;
  std::unique_ptr<AccountDefences> accountDefences_;
  std::function<ui::Form&(ui::Session&)> mainForm_;
  std::function<Clock::time_point()> clock_;
};

// The settings of the web layer as this application designs them.
ui::Settings designedSettings(const std::filesystem::path& root);

// The process's server module: a process-wide pointer that its constructor sets and its
// destructor clears. Valid on any thread from then until it is destroyed, after the web server's
// sessions have ended; throws std::logic_error before and after. Sessions only read it: the
// settings, the configuration, the files folder, the database pool, the clock and the account
// defences (which lock for themselves).
const TUniServerModule& UniServerModule();

}  // namespace app
