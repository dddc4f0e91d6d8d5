// netdisk: serve the net disk, or supply its empty database.
#include "forms/Main.h"
#include "app/ServerModule.h"
#include "server/CatalogueFiles.h"
#include "server/WebServer.h"
#include "store/Schema.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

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

int serve(const app::ServerConfig& config) {
  app::TUniServerModule serverModule(config);
  serverModule.registerMainForm<forms::TfrmMain>();
  http::ServerOptions options;
  options.port = config.port;
  options.serverName = serverModule.settings().title;
  server::WebServer server(
      serverModule, options, programFolder(), [&](http::Router& router, ui::WebApp& web) {
        server::CatalogueFiles::install(router, std::make_shared<server::CatalogueFiles>(
                                                    serverModule.filesFolder(), config.database,
                                                    web.sessions(), web.workers()));
      });
  try {
    server.start();
  } catch (const http::BindError& e) {
    std::cerr << "netdisk: " << e.what() << '\n';
    return 2;
  }
  std::cout << "netdisk listening on http://0.0.0.0:" << server.port() << '/' << std::endl;
  server.runUntilSignal();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"netdisk: a web net disk for the staff of one organisation"};
  cli.require_subcommand(1);

  app::ServerConfig config;
  config.root = programFolder();
  auto* serveCommand = cli.add_subcommand("serve", "run the web server");
  serveCommand->add_option("--port", config.port, "TCP port to listen on (setting Port)")
      ->envname("NETDISK_PORT")
      ->capture_default_str();
  serveCommand->add_option("--root", config.root, "folder holding files/, cache/ and temp/")
      ->envname("NETDISK_ROOT")
      ->capture_default_str();
  serveCommand->add_option("--db", config.database, "the database file")
      ->envname("NETDISK_DB")
      ->capture_default_str();
  config.mmsHost = thisHostName();
  serveCommand->add_option("--mms-host", config.mmsHost, "address of the media server")
      ->envname("NETDISK_MMS_HOST")
      ->capture_default_str();

  std::filesystem::path initDatabase = "db.sqlite3";
  auto* initCommand = cli.add_subcommand("init-db", "create the empty tables (installation step)");
  initCommand->add_option("--db", initDatabase, "the database file")
      ->envname("NETDISK_DB")
      ->capture_default_str();

  CLI11_PARSE(cli, argc, argv);
  try {
    if (serveCommand->parsed()) return serve(config);
    if (initCommand->parsed()) {
      store::createSchema(initDatabase);
      std::cout << "netdisk: the tables are in " << initDatabase.string() << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "netdisk: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
