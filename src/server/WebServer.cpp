/*
 * Puts together the web application, its routes and the HTTP server that carries them. The
 * constructor fills a router with the toolkit's routes, the static folders, the icon and the
 * caller's extra routes, then moves it into the server, so later routes have no way in. Routes
 * refer to the web application, which is why both objects are owned here and taken down in a set
 * order.
 */
#include "WebServer.h"

#include "http/StaticFiles.h"

#include <boost/asio/signal_set.hpp>

#include <csignal>

namespace server {

namespace {

void publish(http::Router& router, const std::string& prefix, const std::filesystem::path& folder) {
  // The handler's copy of the shared pointer keeps the file server alive after this function
  // returns.
  auto files = std::make_shared<http::StaticFiles>(prefix, folder);
  router.text(prefix, {[files](http::StringRequest&& request, http::Responder responder) {
                         responder.send(files->serve(request.base()));
                       },
                       0});
}

void publishFile(http::Router& router, const std::string& path,
                 const std::filesystem::path& folder) {
  auto files = std::make_shared<http::StaticFiles>("/", folder);
  // The path must begin with a slash: "/favicon.ico" gives the name "favicon.ico" within the
  // folder.
  std::string name = path.substr(1);
  router.text(path, {[files, name](http::StringRequest&& request, http::Responder responder) {
                       responder.send(files->serveFile(request.base(), name));
                     },
                     0});
}

}  // namespace

// The thread count is read for the web application here, before the options are moved into the
// server.
WebServer::WebServer(const ui::Application& application, http::ServerOptions options,
                     const std::filesystem::path& published, const ExtraRoutes& extraRoutes)
    : webApp_(std::make_unique<ui::WebApp>(application, options.threads)) {
  http::Router router;
  webApp_->install(router);
  for (const char* folder : {"client", "images", "audiojs"}) {
    publish(router, std::string("/") + folder + "/", published / folder);
  }
  publishFile(router, "/favicon.ico", published);
  if (extraRoutes) extraRoutes(router, *webApp_);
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

void WebServer::runUntilSignal() {
  boost::asio::signal_set signals(server_->context(), SIGINT, SIGTERM);
  signals.async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec) server_->stop();
  });
  server_->wait();
}

void WebServer::stop() {
  server_->stop();
}

}  // namespace server
