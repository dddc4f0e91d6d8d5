// netdisk: serve the net disk, supply its empty database, look after its accounts, back it up,
// check it, or move an older installation into it.
#include "forms/Main.h"
#include "app/NodeName.h"
#include "app/ServerModule.h"
#include "base/Log.h"
#include "server/CatalogueFiles.h"
#include "server/CommandLine.h"
#include "server/DataFolders.h"
#include "server/DatabaseFile.h"
#include "server/DatabaseWarnings.h"
#include "server/EntryCommand.h"
#include "server/HealthCheck.h"
#include "server/ImportMdbCommand.h"
#include "server/OperatingCommands.h"
#include "server/ProgramFolders.h"
#include "server/UserCommandLine.h"
#include "server/WebServer.h"
#include "store/DatabaseLocation.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

std::filesystem::path programFolder() {
  return std::filesystem::canonical("/proc/self/exe").parent_path();
}

// The media server is looked for on this machine unless the operator names another.
std::string thisHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
  return name;
}

// How a stop went, in the log: the message as a person reads it, the counts for a script.
void reportStop(const server::WebServer::Stopped& stopped) {
  const auto drained = std::chrono::round<std::chrono::seconds>(stopped.drained).count();
  std::string message = "netdisk: stopped";
  if (stopped.cutOff > 0) {
    message += "; " + std::to_string(stopped.cutOff) +
               (stopped.cutOff == 1 ? " transfer" : " transfers") + " cut off after " +
               std::to_string(drained) + " s";
  }
  base::log(base::LogLevel::notice, "stop",
            {{"message", message}, {"cut_off", stopped.cutOff}, {"drained_s", drained}});
}

// The address the server answers at, as the listening line shows it.
std::string listeningUrl(const http::ServerOptions& options, std::uint16_t port) {
  std::string host = "0.0.0.0";
  if (options.listenAddress) {
    host = options.listenAddress->to_string();
    if (options.listenAddress->is_v6()) host = "[" + host + "]";
  }
  return "http://" + host + ":" + std::to_string(port) + "/";
}

void reportStart(const app::ServerConfig& config, const std::string& url) {
  const std::string root = config.root.string();
  const std::string database = store::maskedLocation(config.database.native());
  const std::string_view version = server::programVersion();
  if (config.node.empty()) {
    base::log(base::LogLevel::notice, "start",
              {{"address", url}, {"root", root}, {"database", database}, {"version", version}});
    return;
  }
  base::log(base::LogLevel::notice, "start",
            {{"address", url},
             {"node", config.node},
             {"root", root},
             {"database", database},
             {"version", version}});
}

// `options` holds the network limits of the command line; `drainTime` is how long running
// transfers may go on once a stop is asked for.
int serve(const app::ServerConfig& config, http::ServerOptions options,
          std::chrono::seconds drainTime) {
  // A database file that cannot be written cannot be upgraded either; it is served as it is,
  // and each visitor's action tells what the store says.
  if (store::isPostgresUri(config.database.native()) ||
      server::warnAboutDatabase(config.database)) {
    store::upgradeStoreSchema(config.database);
  }
  app::TUniServerModule serverModule(config);
  serverModule.registerMainForm<forms::TfrmMain>();
  options.port = config.port;
  options.serverName = serverModule.settings().title;
  server::WebServer server(
      serverModule, options, server::requireAssets(programFolder()),
      [&](http::Router& router, ui::WebApp& web) {
        server::CatalogueFiles::install(
            router, std::make_shared<server::CatalogueFiles>(serverModule.filesFolder(),
                                                             serverModule.databasePool(),
                                                             web.sessions(), web.workers()));
        server::HealthCheck::install(
            router, std::make_shared<server::HealthCheck>(
                        serverModule.databasePool(), serverModule.config().root, web.workers()));
      });
  // There is no log file to reopen on SIGHUP, and a closed terminal is no reason to stop.
  std::signal(SIGHUP, SIG_IGN);
  try {
    server.start();
  } catch (const http::BindError& e) {
    base::log(base::LogLevel::error, "start_failed", {{"message", e.what()}});
    return 2;
  }
  reportStop(server.runUntilSignal(drainTime, [&server, &options, &config] {
    const std::string url = listeningUrl(options, server.port());
    reportStart(config, url);
    const std::string node = config.node.empty() ? "" : "node " + config.node + " ";
    std::cout << "netdisk " << node << "listening on " << url << std::endl;
  }));
  return 0;
}

// init-db: the root with its folders and the database's tables, each for the owner of the
// folder it lies in.
void initializeData(const std::filesystem::path& root, const std::filesystem::path& database) {
  std::filesystem::create_directories(root);
  server::makeDataFolders(root);
  store::createStoreSchema(database);
  if (store::isPostgresUri(database.native())) return;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path file = database;
    file += suffix;
    std::error_code missing;
    if (std::filesystem::exists(file, missing)) {
      server::giveToRootOwner(database.parent_path(), file);
    }
  }
  if (auto advice = server::rootOwnerAdvice(root); !advice.empty()) {
    std::cerr << "netdisk: " << advice << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"netdisk: a web net disk for the staff of one organisation"};
  cli.require_subcommand(1);

  app::ServerConfig config;
  http::ServerOptions network;
  const std::filesystem::path defaultRoot = server::defaultRoot(programFolder());
  config.root = defaultRoot;
  auto* serveCommand = cli.add_subcommand("serve", "run the web server");
  serveCommand->add_option("--port", config.port, "TCP port to listen on (setting Port)")
      ->envname("NETDISK_PORT")
      ->type_name("PORT")
      ->capture_default_str();
  serveCommand->add_option("--root", config.root, "folder holding files/, cache/ and temp/")
      ->envname("NETDISK_ROOT")
      ->capture_default_str();
  std::filesystem::path serveDatabase;
  serveCommand
      ->add_option("--db", serveDatabase,
                   "the database file, or a postgresql:// URI (default: db.sqlite3 in the root)")
      ->envname("NETDISK_DB");
  config.mmsHost = thisHostName();
  serveCommand->add_option("--mms-host", config.mmsHost, "address of the media server")
      ->envname("NETDISK_MMS_HOST")
      ->capture_default_str();
  serveCommand
      ->add_option("--node", config.node,
                   "this process's name behind a load balancer: the route cookie's value")
      ->envname("NETDISK_NODE")
      ->type_name("NODE")
      ->check(
          CLI::Validator([](const std::string& name) { return app::nodeNameProblem(name); }, ""));
  serveCommand->add_option("--db-pool", config.databasePool, "connections to the database, shared")
      ->envname("NETDISK_DB_POOL")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  serveCommand->add_option("--max-sessions", config.maxSessions, "live sessions at most")
      ->envname("NETDISK_MAX_SESSIONS")
      ->capture_default_str();
  serveCommand
      ->add_option("--max-sessions-per-address", config.maxSessionsPerAddress,
                   "live sessions of one client address at most, whatever their pages have sent")
      ->envname("NETDISK_MAX_SESSIONS_PER_ADDRESS")
      ->capture_default_str();
  serveCommand
      ->add_option("--max-silent-sessions-per-address", config.maxSilentSessionsPerAddress,
                   "sessions of one client address that have sent no event yet, at most")
      ->envname("NETDISK_MAX_SILENT_SESSIONS_PER_ADDRESS")
      ->capture_default_str();
  serveCommand
      ->add_option("--silent-session-timeout", config.silentSessionSeconds,
                   "seconds a session that has sent no event yet is kept")
      ->envname("NETDISK_SILENT_SESSION_TIMEOUT")
      ->capture_default_str();

  std::uint64_t uploadSizeLimit = 0;
  auto* uploadSizeLimitOption =
      serveCommand
          ->add_option("--upload-size-limit", uploadSizeLimit,
                       "largest file an upload may bring, e.g. 4GiB (default: no limit)")
          ->envname("NETDISK_UPLOAD_SIZE_LIMIT")
          ->transform(CLI::AsSizeValue(true));
  serveCommand
      ->add_option("--free-space-reserve", config.freeSpaceReserve,
                   "room an upload must leave free on the disks of cache/ and files/, e.g. 1GiB")
      ->envname("NETDISK_FREE_SPACE_RESERVE")
      ->transform(CLI::AsSizeValue(true))
      ->capture_default_str();
  serveCommand
      ->add_option("--hash-threads", config.hashThreads,
                   "threads that hash passwords (at most one per core)")
      ->envname("NETDISK_HASH_THREADS")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  serveCommand
      ->add_option("--hash-queue", config.hashQueue,
                   "password hashes that may wait for those threads")
      ->envname("NETDISK_HASH_QUEUE")
      ->capture_default_str();
  serveCommand
      ->add_option("--registrations-per-hour", config.registrationsPerHour,
                   "accounts one client address may register per hour (0: no limit)")
      ->envname("NETDISK_REGISTRATIONS_PER_HOUR")
      ->capture_default_str();
  server::addRegistrationOption(*serveCommand, config.registrationOpen);
  server::addMinPasswordLengthOption(*serveCommand, config.minPasswordLength);
  serveCommand
      ->add_option("--connections-per-address", network.connectionsPerAddress,
                   "connections one client address may hold open (0: no limit)")
      ->envname("NETDISK_CONNECTIONS_PER_ADDRESS")
      ->capture_default_str();
  server::addProxyOptions(*serveCommand, network);
  unsigned drainSeconds = 10;
  serveCommand
      ->add_option("--drain-seconds", drainSeconds,
                   "seconds running transfers may go on once SIGTERM or SIGINT stops the server")
      ->envname("NETDISK_DRAIN_SECONDS")
      ->capture_default_str();
  base::LogLevel logLevel = base::LogLevel::info;
  bool accessLog = false;
  server::addLogOptions(*serveCommand, logLevel, accessLog);

  std::filesystem::path initRoot = defaultRoot, initDatabase;
  auto* initCommand = cli.add_subcommand("init-db", "create the empty tables (installation step)");
  initCommand->add_option("--root", initRoot, "the folder that will hold the data")
      ->envname("NETDISK_ROOT")
      ->capture_default_str();
  initCommand
      ->add_option("--db", initDatabase,
                   "the database file, or a postgresql:// URI (default: db.sqlite3 in the root)")
      ->envname("NETDISK_DB");
  server::UserCommandLine userCommand(cli, defaultRoot);

  server::addBackupCommand(cli, defaultRoot);
  server::addCheckCommand(cli, defaultRoot);
  server::addImportMdbCommand(cli, defaultRoot);
  server::addEntryCommand(cli, defaultRoot);

  if (auto exitCode = server::parseCommandLine(cli, argc, argv)) return *exitCode;
  try {
    if (uploadSizeLimitOption->count() > 0) config.uploadSizeLimit = uploadSizeLimit;
    config.database = server::databaseFile(config.root, serveDatabase);
    if (serveCommand->parsed()) {
      base::setLogLevel(logLevel);
      base::setAccessLog(accessLog);
      server::requireRoot(config.root);
      server::makeDataFolders(config.root);
      return serve(config, network, std::chrono::seconds(drainSeconds));
    }
    if (initCommand->parsed()) {
      initDatabase = server::databaseFile(initRoot, initDatabase);
      initializeData(initRoot, initDatabase);
      std::cout << "netdisk: the tables are in " << store::maskedLocation(initDatabase.native())
                << '\n';
    }
    if (userCommand.parsed()) return userCommand.run();
  } catch (const std::exception& e) {
    std::cerr << "netdisk: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
