/*
 * Builds the process-wide state that sessions share: the checked configuration, the node's lock,
 * the web layer's settings, the database pool and the account defences. The constructor fills
 * these in order, prepares the folders and finally publishes itself through gServerModule, from
 * which UniServerModule() serves the rest of the program. For a session, createModule() makes a
 * module on the shared pool, and createMainForm() calls the factory that registerMainForm() must
 * have stored beforehand.
 */
#include "ServerModule.h"

#include "AccountDefences.h"
#include "ByteSizeText.h"
#include "MainModule.h"
#include "NodeName.h"
#include "PageTemplates.h"
#include "base/AvailableCores.h"
#include "base/Log.h"
#include "store/DatabaseLocation.h"
#include "ui/session/Session.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace app {

namespace {
const TUniServerModule* gServerModule = nullptr;

// Passes the configuration through unchanged so that it can run in the initialiser list, before
// the node name becomes part of a lock file or folder path. An empty name is accepted here, since
// it stands for the only process of the root, although nodeNameProblem() rejects it.
ServerConfig checkedNode(ServerConfig config) {
  if (config.node.empty()) return config;
  if (auto problem = nodeNameProblem(config.node); !problem.empty()) {
    throw std::invalid_argument("node '" + config.node + "': " + problem);
  }
  return config;
}

// How long a starting process waits for a cleaner of its cache (`check --clean-caches`).
constexpr std::chrono::seconds kCleanerPatience{30};

// Polls every 100 ms until the lock is taken or the deadline passes. The deadline is tested after
// an attempt, so at least one attempt is made, and it uses the steady clock, so a change of the
// system time neither shortens nor extends the wait.
base::NodeLock takeNodeLock(const ServerConfig& config) {
  const std::filesystem::path file = base::nodeLockFile(config.root, config.node);
  const auto until = std::chrono::steady_clock::now() + kCleanerPatience;
  for (;;) {
    if (auto lock = base::NodeLock::tryTake(file, base::NodeLock::Holder::server)) {
      return std::move(*lock);
    }
    if (std::chrono::steady_clock::now() >= until) {
      throw std::runtime_error(file.string() + " is locked by another process for longer than " +
                               std::to_string(kCleanerPatience.count()) +
                               " s: a `netdisk check --clean-caches` that does not end?");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Removes everything beneath `folder`, keeping the folder itself (it may be a mount point, or
// carry rights the operator gave it). What cannot be removed stays and is reported.
void empty(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The entries are collected before any is removed, because whether a directory iterator notices
  // changes made during the walk is unspecified.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    entries.push_back(it->path());
  }
  for (const auto& entry : entries) {
    // The error_code overload does not report file system errors by throwing, so one entry that
    // cannot be removed does not stop the others or the start of the server.
    fs::remove_all(entry, error);
    if (error) {
      base::log(base::LogLevel::warn, "cannot_remove",
                {{"file", entry.string()}, {"reason", error.message()}});
    }
  }
}

}  // namespace

ui::Settings designedSettings(const std::filesystem::path& root) {
  ui::Settings s;
  s.title = "网盘";
  s.favicon = "favicon.ico";
  s.customFiles = {"audiojs/audio.min.js"};
  s.loadingMessage = "页面载入中...推荐使用IE8及谷歌浏览器以提供最佳体验...";
  s.unavailableMessage = "服务已中断，请刷新";
  s.invalidSessionMessage = "欢迎您再次使用";
  s.terminateMessage = "请重新登录";
  s.busyMessage = "服务器繁忙，请稍后再试";
  s.connectionError = "Connection Error";
  s.retrying = "Retrying...";
  s.yes = "是";
  s.no = "否";
  s.ok = "确定";
  s.exceptionTemplate = kExceptionTemplate;
  s.invalidSessionTemplate = kMessageTemplate;
  s.terminateTemplate = kMessageTemplate;
  s.sessionTimeout = ui::kSessionTimeout;
  s.ajaxTimeout = ui::kAjaxTimeout;
  s.cacheRoot = root / "cache";
  s.uploadFolders = {root / "files"};
  s.uploadTooLarge = "上传失败：文件过大";
  s.uploadNoSpace = "上传失败：磁盘空间不足";
  s.uploadBadName = "上传失败：文件名编码无效";
  return s;
}

std::size_t ServerConfig::defaultDatabasePool() {
  // One core gives 4 connections, eight cores give 16.
  return std::max<std::size_t>(4, std::size_t{2} * base::availableCores());
}

// Members are initialised in the order the class declares them, which matters here: the name is
// checked before the lock's path is built from it, and the lock is held before the body empties
// folders that another process of the same node could still be using.
TUniServerModule::TUniServerModule(ServerConfig config)
    : config_(checkedNode(std::move(config))),
      nodeLock_(takeNodeLock(config_)),
      settings_(designedSettings(config_.root)),
      pool_(std::make_shared<store::ConnectionPool>(
          [location = config_.database] { return store::openStore(location); },
          config_.databasePool)),
      accountDefences_(std::make_unique<AccountDefences>(config_)) {
  settings_.privateFolders = {config_.root};
  // A PostgreSQL URI is no file path, so only a database file adds its folder.
  if (!store::isPostgresUri(config_.database.native())) {
    settings_.privateFolders.push_back(config_.database.parent_path());
  }
  settings_.maxSessions = config_.maxSessions;
  settings_.maxSessionsPerAddress = config_.maxSessionsPerAddress;
  settings_.maxSilentSessionsPerAddress = config_.maxSilentSessionsPerAddress;
  settings_.silentSessionTimeout = std::chrono::seconds(config_.silentSessionSeconds);
  settings_.node = config_.node;
  // Replaces the cache root that designedSettings() chose, which knows nothing of the node: with
  // node "a" it becomes cache/a below the root.
  settings_.cacheRoot = cacheFolder();
  for (const auto& folder : {cacheFolder(), tempFolder(), filesFolder()}) {
    std::filesystem::create_directories(folder);
  }
  // Only the cache and temporary folders are emptied; the files folder holds the stored uploads
  // and must never be added here.
  empty(cacheFolder());
  empty(tempFolder());
  settings_.uploadSizeLimit = config_.uploadSizeLimit;
  if (config_.uploadSizeLimit) {
    // A limit of 4294967296 bytes appends "（上限 4 GiB）" to the message; without a limit the message
    // stays as designed.
    settings_.uploadTooLarge += "（上限 " + byteSizeText(*config_.uploadSizeLimit) + "）";
  }
  settings_.freeSpaceReserve = config_.freeSpaceReserve;
  settings_.uploadExpiry = std::chrono::seconds(config_.uploadExpirySeconds);
  // Set last, so a constructor that throws earlier leaves no pointer to a half-built module.
  gServerModule = this;
}

TUniServerModule::~TUniServerModule() {
  // A module created later may have taken over the pointer, which then must stay.
  if (gServerModule == this) gServerModule = nullptr;
}

std::filesystem::path TUniServerModule::ownFolder(const char* name) const {
  return config_.node.empty() ? config_.root / name : config_.root / name / config_.node;
}

std::unique_ptr<ui::SessionModule> TUniServerModule::createModule(ui::Session&) const {
  auto module = std::make_unique<TUniMainModule>(pool_);
  module->UniGUIMainModuleCreate();
  return module;
}

ui::Form& TUniServerModule::createMainForm(ui::Session& session) const {
  // An empty std::function would throw std::bad_function_call; this names the actual cause.
  if (!mainForm_) throw std::logic_error("no main form class has been registered");
  return mainForm_(session);
}

const TUniServerModule& UniServerModule() {
  if (!gServerModule) throw std::logic_error("the server module has not been created");
  return *gServerModule;
}

}  // namespace app
