/*
 * Offers `init-db` and `serve` on the command line and runs them. Parsing fills a settings object
 * shared with the callback; runServe settles the values that depend on other options, prepares the
 * folders and calls serve, which upgrades the store, builds the server module and the web server,
 * starts listening and waits for a signal. The order matters: the schema is upgraded before the
 * module is built, and the entries' keys are mended only once the port is bound. Errors become
 * exit codes, which the callbacks throw as CLI::RuntimeError.
 */
#include "server/commands/ServeCommands.h"

#include "app/NodeName.h"
#include "app/ServerModule.h"
#include "base/Log.h"
#include "forms/Main.h"
#include "server/DataFolders.h"
#include "server/DatabaseFile.h"
#include "server/DatabaseWarnings.h"
#include "server/EntryKeyMender.h"
#include "server/ProgramFolders.h"
#include "server/ProgramRoutes.h"
#include "server/commands/CommandLine.h"
#include "store/DatabaseLocation.h"
#include "ui/WebServer.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <malloc.h>
#include <unistd.h>

namespace server {

namespace {

// The largest block the C library's allocator takes from its heap rather than a mapping of
// its own (see serve).
constexpr int kKeptAllocation = 32 * 1024 * 1024;

namespace fs = std::filesystem;

constexpr int kFailed = 1;
// Kept apart from kFailed so that a caller can tell an address that could not be bound from other
// failures.
constexpr int kCannotListen = 2;

// The media server is looked for on this machine unless the operator names another.
std::string thisHostName() {
  // The array starts as zeros and gethostname is given one byte less than its size, so the text is
  // terminated even if a long name is cut.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
  return name;
}

struct InitDbSettings {
  fs::path root;
  fs::path database;  // empty: db.sqlite3 in the root
};

// The root with its folders and the database's tables, each for the owner of the folder it
// lies in.
void initializeData(const fs::path& root, const fs::path& database) {
  // The root must exist before the folders are made in it, and the tables before the loop below
  // can find the files to hand over.
  fs::create_directories(root);
  makeDataFolders(root);
  store::createStoreSchema(database);
  // A PostgreSQL database has no files of its own here, so neither the change of owner nor the
  // advice applies.
  if (store::isPostgresUri(database.native())) return;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path file = database;
    file += suffix;
    std::error_code missing;
    // The owner is taken from the database's own folder, not from the root, since --db may place
    // the file elsewhere. Journal files that do not exist are passed over.
    if (fs::exists(file, missing)) giveToRootOwner(database.parent_path(), file);
  }
  // Only a hint: the tables are made by now and the command still ends well.
  if (auto advice = rootOwnerAdvice(root); !advice.empty()) {
    std::cerr << "netdisk: " << advice << '\n';
  }
}

void initDb(const InitDbSettings& settings) {
  try {
    const fs::path database = databaseFile(settings.root, settings.database);
    initializeData(settings.root, database);
    std::cout << "netdisk: the tables are in " << store::maskedLocation(database.native()) << '\n';
  } catch (const std::exception& e) {
    std::cerr << "netdisk: " << e.what() << '\n';
    throw CLI::RuntimeError(kFailed);
  }
}

struct ServeSettings {
  fs::path programFolder;
  app::ServerConfig config;
  fs::path database;  // as --db gives it; empty: db.sqlite3 in the root
  http::ServerOptions network;
  dav::DavSettings dav;
  // A plain number for the option to parse into, starting from the DavSettings default; runServe
  // turns it into credentialTtl.
  unsigned davCredentialSeconds = static_cast<unsigned>(dav::DavSettings{}.credentialTtl.count());
  std::uint64_t uploadSizeLimit = 0;
  // The option belongs to the CLI11 command; this pointer only serves to ask, after the parse,
  // whether a value was given.
  CLI::Option* uploadSizeLimitOption = nullptr;  // given: the limit holds
  unsigned drainSeconds = 10;
  base::LogLevel logLevel = base::LogLevel::info;
  bool accessLog = false;
};

// How a stop went, in the log: the message as a person reads it, the counts for a script.
void reportStop(const ui::WebServer::Stopped& stopped) {
  // Rounds to the nearest whole second, so 9.6 s is told as 10 s.
  const auto drained = std::chrono::round<std::chrono::seconds>(stopped.drained).count();
  std::string message = "netdisk: stopped";
  // With two transfers cut off after ten seconds the message reads "netdisk: stopped; 2 transfers
  // cut off after 10 s"; with none it ends after "stopped".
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
  const std::string_view version = programVersion();
  // Without a node name the field is left out of the log line altogether, not written empty.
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
int serve(const app::ServerConfig& config, const fs::path& programFolder,
          http::ServerOptions options, std::chrono::seconds drainTime,
          const dav::DavSettings& davSettings) {
  // A large answer (a PROPFIND of thousands of entries takes megabytes) would otherwise be
  // mapped afresh and handed back to the kernel on every request, each page faulted in again;
  // up to these sizes the allocator keeps what it got for the next one.
  mallopt(M_MMAP_THRESHOLD, kKeptAllocation);
  // Twice 32 MiB: the heap gives memory back only once more than 64 MiB lie free at its top.
  // Setting either value also stops glibc from adjusting these limits by itself.
  mallopt(M_TRIM_THRESHOLD, 2 * kKeptAllocation);
  // A database file that cannot be written cannot be upgraded either; it is served as it is,
  // and each visitor's action tells what the store says.
  // The entries' keys are checked once the server listens: with millions of entries that takes
  // seconds.
  const bool upgraded =
      store::isPostgresUri(config.database.native()) || warnAboutDatabase(config.database);
  // Runs before the module below is built on the same database. MendLater leaves the entries' keys
  // to the EntryKeyMender made further down, so both hang on the same flag.
  if (upgraded) store::upgradeStoreSchema(config.database, store::EntryKeys::MendLater);
  // Declared before the server, which uses it through the route callback as well, so that it is
  // destroyed after the server.
  app::TUniServerModule serverModule(config);
  serverModule.registerMainForm<forms::TfrmMain>();
  // The function has its own copy of the options, so the caller's stay as parsed. The name comes
  // from the module's settings and can only be filled in once the module exists.
  options.port = config.port;
  options.serverName = serverModule.settings().title;
  ui::WebServer server(serverModule, options, programAssets(requireAssets(programFolder)),
                       [&](http::Router& router, ui::WebApp& web) {
                         installProgramRoutes(router, web, serverModule, davSettings);
                       });
  // There is no log file to reopen on SIGHUP, and a closed terminal is no reason to stop.
  std::signal(SIGHUP, SIG_IGN);
  // Only a failed bind is handled here, with a log entry and its own exit code; other exceptions
  // pass on to runServe and end with kFailed.
  try {
    server.start();
  } catch (const http::BindError& e) {
    base::log(base::LogLevel::error, "start_failed", {{"message", e.what()}});
    return kCannotListen;
  }
  // Empty when the store was not upgraded. Being declared after the server, it is destroyed before
  // it, and it lives through the whole run.
  std::optional<EntryKeyMender> entryKeys;
  if (upgraded) entryKeys.emplace(config.database);
  // The lambda makes both announcements, the log entry and the line on standard output. The port
  // is asked of the server, not read from the configuration, so that the line shows the one the
  // server reports.
  reportStop(server.runUntilSignal(drainTime, [&server, &options, &config] {
    const std::string url = listeningUrl(options, server.port());
    reportStart(config, url);
    const std::string node = config.node.empty() ? "" : "node " + config.node + " ";
    std::cout << "netdisk " << node << "listening on " << url << std::endl;
  }));
  return 0;
}

// Returns the exit code instead of throwing it; the callback in addServeCommand turns a code other
// than 0 into an exception.
int runServe(ServeSettings& settings) {
  try {
    app::ServerConfig& config = settings.config;
    // An explicit 0 is passed on as well, which a test of the number could not tell from an option
    // left out; without the option the configuration keeps its own value.
    if (settings.uploadSizeLimitOption->count() > 0) {
      config.uploadSizeLimit = settings.uploadSizeLimit;
    }
    // Waits until after the parse because an empty --db depends on the final root.
    config.database = databaseFile(config.root, settings.database);
    settings.dav.credentialTtl = std::chrono::seconds(settings.davCredentialSeconds);
    // Set before serve so that its first log lines already follow the chosen level.
    base::setLogLevel(settings.logLevel);
    base::setAccessLog(settings.accessLog);
    // Comes before the folders are made, so a root that it rejects by throwing gets none.
    requireRoot(config.root);
    makeDataFolders(config.root);
    return serve(config, settings.programFolder, settings.network,
                 std::chrono::seconds(settings.drainSeconds), settings.dav);
  } catch (const std::exception& e) {
    std::cerr << "netdisk: " << e.what() << '\n';
    return kFailed;
  }
}

// Each option keeps a reference to its field, so `settings` must outlive the parse;
// addServeCommand sees to that with a shared pointer. A value on the command line wins over the
// environment variable of the same option.
void addServeOptions(CLI::App& command, ServeSettings& settings) {
  app::ServerConfig& config = settings.config;
  command.add_option("--port", config.port, "TCP port to listen on (setting Port)")
      ->envname("NETDISK_PORT")
      ->type_name("PORT")
      ->capture_default_str();
  command.add_option("--root", config.root, "folder holding files/, cache/ and temp/")
      ->envname("NETDISK_ROOT")
      ->capture_default_str();
  command
      .add_option("--db", settings.database,
                  "the database file, or a postgresql:// URI (default: db.sqlite3 in the root)")
      ->envname("NETDISK_DB");
  // Must be set before the option is added, as capture_default_str copies the present value into
  // the help text.
  config.mmsHost = thisHostName();
  command.add_option("--mms-host", config.mmsHost, "address of the media server")
      ->envname("NETDISK_MMS_HOST")
      ->capture_default_str();
  // CLI11 takes the text from nodeNameProblem as the error, so an empty answer lets the name
  // through.
  command
      .add_option("--node", config.node,
                  "this process's name behind a load balancer: the route cookie's value")
      ->envname("NETDISK_NODE")
      ->type_name("NODE")
      ->check(
          CLI::Validator([](const std::string& name) { return app::nodeNameProblem(name); }, ""));
  command.add_option("--db-pool", config.databasePool, "connections to the database, shared")
      ->envname("NETDISK_DB_POOL")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command.add_option("--max-sessions", config.maxSessions, "live sessions at most")
      ->envname("NETDISK_MAX_SESSIONS")
      ->capture_default_str();
  command
      .add_option("--max-sessions-per-address", config.maxSessionsPerAddress,
                  "live sessions of one client address at most, whatever their pages have sent")
      ->envname("NETDISK_MAX_SESSIONS_PER_ADDRESS")
      ->capture_default_str();
  command
      .add_option("--max-silent-sessions-per-address", config.maxSilentSessionsPerAddress,
                  "sessions of one client address that have sent no event yet, at most")
      ->envname("NETDISK_MAX_SILENT_SESSIONS_PER_ADDRESS")
      ->capture_default_str();
  command
      .add_option("--silent-session-timeout", config.silentSessionSeconds,
                  "seconds a session that has sent no event yet is kept")
      ->envname("NETDISK_SILENT_SESSION_TIMEOUT")
      ->capture_default_str();
  // AsSizeValue(true) counts KB in thousands and KiB in 1024s: 4GiB is 4294967296 bytes, 4GB is
  // 4000000000. The default is not captured, because the field's 0 would show up in the help as if
  // it were the limit.
  settings.uploadSizeLimitOption =
      command
          .add_option("--upload-size-limit", settings.uploadSizeLimit,
                      "largest file an upload may bring, e.g. 4GiB (default: no limit)")
          ->envname("NETDISK_UPLOAD_SIZE_LIMIT")
          ->transform(CLI::AsSizeValue(true));
  command
      .add_option("--free-space-reserve", config.freeSpaceReserve,
                  "room an upload must leave free on the disks of cache/ and files/, e.g. 1GiB")
      ->envname("NETDISK_FREE_SPACE_RESERVE")
      ->transform(CLI::AsSizeValue(true))
      ->capture_default_str();
  // Zero is refused, so a verified password is kept for at least one second, and for a day (86400
  // seconds) at most.
  command
      .add_option("--dav-credential-ttl", settings.davCredentialSeconds,
                  "seconds a password the WebDAV door verified is taken without a new check")
      ->envname("NETDISK_DAV_CREDENTIAL_TTL")
      ->check(CLI::Range(1U, 86400U))
      ->capture_default_str();
  command
      .add_option("--upload-expiry", config.uploadExpirySeconds,
                  "seconds a resumable upload that no request names is kept")
      ->envname("NETDISK_UPLOAD_EXPIRY")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command
      .add_option("--hash-threads", config.hashThreads,
                  "threads that hash passwords (at most one per core)")
      ->envname("NETDISK_HASH_THREADS")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  // Unlike the number of threads, this may be 0, so it has no check for a positive number.
  command
      .add_option("--hash-queue", config.hashQueue,
                  "password hashes that may wait for those threads")
      ->envname("NETDISK_HASH_QUEUE")
      ->capture_default_str();
  command
      .add_option("--registrations-per-hour", config.registrationsPerHour,
                  "accounts one client address may register per hour (0: no limit)")
      ->envname("NETDISK_REGISTRATIONS_PER_HOUR")
      ->capture_default_str();
  addRegistrationOption(command, config.registrationOpen);
  addMinPasswordLengthOption(command, config.minPasswordLength);
  command
      .add_option("--connections-per-address", settings.network.connectionsPerAddress,
                  "connections one client address may hold open (0: no limit)")
      ->envname("NETDISK_CONNECTIONS_PER_ADDRESS")
      ->capture_default_str();
  addProxyOptions(command, settings.network);
  command
      .add_option("--drain-seconds", settings.drainSeconds,
                  "seconds running transfers may go on once SIGTERM or SIGINT stops the server")
      ->envname("NETDISK_DRAIN_SECONDS")
      ->capture_default_str();
  addLogOptions(command, settings.logLevel, settings.accessLog);
}

}  // namespace

void addInitDbCommand(CLI::App& cli, const fs::path& defaultRoot) {
  // Held by the callback too, which runs after this function has returned.
  auto settings = std::make_shared<InitDbSettings>();
  settings->root = defaultRoot;
  auto* command = cli.add_subcommand("init-db", "create the empty tables (installation step)");
  command->add_option("--root", settings->root, "the folder that will hold the data")
      ->envname("NETDISK_ROOT")
      ->capture_default_str();
  command
      ->add_option("--db", settings->database,
                   "the database file, or a postgresql:// URI (default: db.sqlite3 in the root)")
      ->envname("NETDISK_DB");
  command->callback([settings] { initDb(*settings); });
}

void addServeCommand(CLI::App& cli, const fs::path& programFolder, const fs::path& defaultRoot) {
  auto settings = std::make_shared<ServeSettings>();
  settings->programFolder = programFolder;
  // Must come before addServeOptions, which captures the root as the default shown in the help.
  settings->config.root = defaultRoot;
  auto* command = cli.add_subcommand("serve", "run the web server");
  addServeOptions(*command, *settings);
  command->callback([settings] {
    // A return value would be lost in a CLI11 callback, so a code other than 0 leaves as an
    // exception; after a clean stop the callback simply returns.
    if (const int code = runServe(*settings); code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace server
