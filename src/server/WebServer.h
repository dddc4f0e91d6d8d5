// The process's web server: the toolkit's endpoints and the program's published folders (the
// browser runtime, pictures, the audio player, the icon).
#pragma once

#include "http/Server.h"
#include "ui/Application.h"
#include "ui/WebApp.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

namespace server {

class WebServer {
 public:
  // Adds routes of the application's own to the router before the server starts.
  using ExtraRoutes = std::function<void(http::Router&, ui::WebApp&)>;

  // `published` holds client/, images/, audiojs/ and the icon (server::findAssets).
  WebServer(const ui::Application& application, http::ServerOptions options,
            const std::filesystem::path& published, const ExtraRoutes& extraRoutes = {});
  ~WebServer();

  // Binds and starts serving; throws http::BindError naming the port.
  void start();
  std::uint16_t port() const;
  // How serving ended.
  struct Stopped {
    std::size_t cutOff = 0;                         // requests still busy when the drain ended
    std::chrono::steady_clock::duration drained{};  // from the signal to the stop
  };
  // Serves until SIGINT or SIGTERM, then drains for up to `drainTime` (see http::Server::drain;
  // a second such signal stops at once). `ready` runs once the signals are caught, so that one
  // sent as soon as it has run is not lost.
  Stopped runUntilSignal(std::chrono::seconds drainTime, const std::function<void()>& ready);
  void stop();

  ui::WebApp& webApp() { return *webApp_; }

 private:
  std::unique_ptr<ui::WebApp> webApp_;  // the server's routes point into it
  std::unique_ptr<http::Server> server_;
};

}  // namespace server
