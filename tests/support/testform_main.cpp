// A server whose page is the toolkit's test form, for the browser tests.
#include "ToolkitTestApp.h"
#include "ui/WebServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  // A trailing --port without a value is skipped. Without the option the port stays 0, which
  // leaves the choice of a free port to the system.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--port") port = static_cast<std::uint16_t>(std::stoi(argv[i + 1]));
  }
  auto folder = std::filesystem::canonical("/proc/self/exe").parent_path();
  // The process id keeps the folders of servers running side by side apart.
  auto scratch =
      std::filesystem::temp_directory_path() / ("netdisk-testform-" + std::to_string(::getpid()));
  testing_support::ToolkitTestApp application(scratch / "cache");
  http::ServerOptions options;
  options.port = port;
  options.serverName = application.settings().title;
  options.threads = 2;
  ui::WebServer server(application, options, testing_support::toolkitAssets(folder));
  server.start();
  // The line names the port actually bound, and std::endl flushes it, so a test reading through a
  // pipe sees it at once.
  server.runUntilSignal(std::chrono::seconds(10), [&server] {
    std::cout << "netdisk listening on http://0.0.0.0:" << server.port() << '/' << std::endl;
  });
  std::filesystem::remove_all(scratch);
  return 0;
}
