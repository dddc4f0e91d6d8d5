// A web server that serves the toolkit: its endpoints (ui::WebApp), the browser runtime in
// client/, the folders and files a program publishes beside it, and the routes the program adds,
// over one http::Server.
#pragma once

#include "Application.h"
#include "PublishedAssets.h"
#include "ui/session/WebApp.h"

#include "http/Server.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace ui {

class WebServer {
 public:
  // Adds the program's own routes to the router before the server starts.
  using ExtraRoutes = std::function<void(http::Router&, WebApp&)>;

  WebServer(const Application& application, http::ServerOptions options,
            const PublishedAssets& published, const ExtraRoutes& extraRoutes = {});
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

  WebApp& webApp() { return *webApp_; }

 private:
  std::unique_ptr<WebApp> webApp_;  // the server's routes point into it
  std::unique_ptr<http::Server> server_;
};

}  // namespace ui
