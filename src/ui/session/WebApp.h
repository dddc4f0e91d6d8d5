// Plugs the toolkit into the HTTP server: the application page that starts a session, the
// event endpoint and the upload endpoint. Handlers run on a worker pool of their own, so a
// slow statement never holds up the server's network threads.
#pragma once

#include "ApplicationPage.h"
#include "SessionRegistry.h"
#include "WorkerPool.h"
#include "ui/Application.h"

#include "http/Router.h"

#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace ui {

class WebApp {
 public:
  WebApp(const Application& app, unsigned workerThreads);
  // Ends every session and joins the workers.
  ~WebApp();
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;

  // Adds "/" (the application page), "/events" and "/upload" to the router. The router
  // keeps references to this object: it must outlive the server. A new page past the limits
  // on sessions is answered 503 with a short plain page; events and uploads that a browser
  // sends from a page of another origin are refused 403. Events of a session this process
  // does not hold get the invalid-session page; an upload for one is refused 404 with it.
  void install(http::Router& router);

  SessionRegistry& sessions() { return *registry_; }
  // The pool that runs the sessions' handlers; other blocking work of the web layer may run
  // there too. It is joined before the sessions go.
  boost::asio::any_io_executor workers() { return workers_.executor(); }

  // The browser keys a request carries: every well-formed value of the browser-key cookie in
  // its Cookie fields, in their order, each once; empty when it has none of ours. A browser
  // sends several when a page elsewhere on the host (another port) planted one for a longer
  // path, which goes first: the session tells which is its own.
  static std::vector<BrowserKey> browserKeysOf(const http::RequestHeader& header);

  // The name of the cookie that binds sessions to the browser that started them.
  static constexpr const char* kBrowserCookie = "nd_browser";
  // The name of the route cookie (Settings::node).
  static constexpr const char* kNodeCookie = "nd_node";

 private:
  void page(http::StringRequest&& request, http::Responder responder);
  void events(http::StringRequest&& request, http::Responder responder);
  void acceptUpload(const http::RequestHeader& header, http::UploadRoute::Decide decide);
  void completeUpload(const http::RequestHeader& header, const std::filesystem::path& file,
                      std::uint64_t bytes, http::Responder responder);
  // The answer to an upload whose body could not be written: the dialog's text for a full
  // disk or a file too large for it, else the error.
  http::Response uploadFailed(const http::RequestHeader& header, std::error_code error);

  const Application& app_;
  WorkerPool workers_;
  ApplicationPage page_;
  std::unique_ptr<SessionRegistry> registry_;
};

}  // namespace ui
