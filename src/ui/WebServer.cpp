/*
 * Assembles the web server: the toolkit's endpoints, the published folders and files, and the
 * program's extra routes go into one router, which is then moved into the HTTP server. All routes
 * must therefore be added in the constructor, before that move. runUntilSignal waits for a stop
 * signal on a server already started and then drains it.
 */
#include "WebServer.h"

#include "StopSignals.h"
#include "http/StaticFiles.h"

namespace ui {

namespace {

void publish(http::Router& router, const std::string& prefix, const std::filesystem::path& folder) {
  auto files = std::make_shared<http::StaticFiles>(prefix, folder);
  // The handler shares ownership of the StaticFiles, which so lives as long as the route does.
  router.text(prefix, {[files](http::StringRequest&& request, http::Responder responder) {
                         responder.send(files->serve(request.base()));
                       },
                       0});
}

void publishFile(http::Router& router, const std::string& path,
                 const std::filesystem::path& folder) {
  auto files = std::make_shared<http::StaticFiles>("/", folder);
  // Drops the leading slash, so "/robots.txt" is served from "robots.txt" in the folder. The path
  // must not be empty, or substr throws.
  std::string name = path.substr(1);
  router.text(path, {[files, name](http::StringRequest&& request, http::Responder responder) {
                       responder.send(files->serveFile(request.base(), name));
                     },
                     0});
}

}  // namespace

WebServer::WebServer(const Application& application, http::ServerOptions options,
                     const PublishedAssets& published, const ExtraRoutes& extraRoutes)
    : webApp_(std::make_unique<WebApp>(application, options.threads)) {
  http::Router router;
  webApp_->install(router);
  publish(router, "/client/", published.root / "client");
  for (const std::string& folder : published.folders) {
    publish(router, "/" + folder + "/", published.root / folder);
  }
  for (const std::string& file : published.files) publishFile(router, "/" + file, published.root);
  if (extraRoutes) extraRoutes(router, *webApp_);
  // Moves the options away, so anything that reads them, as webApp_ does for the thread count, has
  // to come earlier.
  server_ = std::make_unique<http::Server>(std::move(options), std::move(router));
}

// Sessions end while the server's I/O context still exists: answers to requests they held
// back are posted to it (and dropped, since it has stopped).
WebServer::~WebServer() {
  stop();
  webApp_.reset();
  server_.reset();
}

void WebServer::start() {
  server_->start();
}

std::uint16_t WebServer::port() const {
  return server_->port();
}

WebServer::Stopped WebServer::runUntilSignal(std::chrono::seconds drainTime,
                                             const std::function<void()>& ready) {
  StopSignals signals(server_->context(), [this] { server_->stop(); });
  ready();
  signals.wait();
  // Taken before draining, so that `drained` covers the drain itself; a steady clock is not thrown
  // off when the system time is set.
  const auto signalled = std::chrono::steady_clock::now();
  Stopped stopped;
  stopped.cutOff = server_->drain(drainTime);
  stopped.drained = std::chrono::steady_clock::now() - signalled;
  return stopped;
}

void WebServer::stop() {
  server_->stop();
}

}  // namespace ui
