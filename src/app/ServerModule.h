// The server module: the process's settings, shared read-only by every session.
#pragma once

#include "ui/Application.h"

#include "ui/Session.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace app {

struct AccountDefences;

// Threads that hash passwords unless the operator says otherwise: half the cores, 1 to 4.
unsigned defaultHashThreads();

// What an operator may set on the command line or in the environment.
struct ServerConfig {
  std::uint16_t port = 80;
  std::filesystem::path root;  // holds files/, cache/ and temp/
  std::filesystem::path database = "db.sqlite3";
  std::string mmsHost;  // the media server of video-on-demand entries: host name or IP address
  // Password hashing: threads of its own (at most one per core), and how many hashes may wait
  // for them before sign-ins and registrations are refused as too frequent.
  unsigned hashThreads = defaultHashThreads();
  std::size_t hashQueue = 32;
  // Accounts that one client address may register per hour (0: no limit).
  unsigned registrationsPerHour = 10;
};

class TUniServerModule : public ui::Application {
 public:
  // Creates the cache, temporary and files folders below the root where they are missing.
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
  // The password hashing pool and the limits on sign-in and registration attempts.
  AccountDefences& accountDefences() const { return *accountDefences_; }

 private:
  ServerConfig config_;
  ui::Settings settings_;
  std::unique_ptr<AccountDefences> accountDefences_;
  std::function<ui::Form&(ui::Session&)> mainForm_;
};

// The settings of the web layer as this application designs them.
ui::Settings designedSettings(const std::filesystem::path& root);

// The process's server module. Valid while the server runs.
const TUniServerModule& UniServerModule();

}  // namespace app
