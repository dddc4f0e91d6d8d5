// Plugs the toolkit into the HTTP server: the application page that starts a session, the
// event endpoint and the upload endpoint. Handlers run on a worker pool of their own, so a
// slow statement never holds up the server's network threads.
#pragma once

#include "ApplicationPage.h"
#include "ResumableUploads.h"
#include "SessionRegistry.h"
#include "WorkerPool.h"
#include "ui/Application.h"

#include "http/Router.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

  // Adds "/" (the application page), "/events", "/upload" and "/upload/" to the router. The router
  // keeps references to this object: it must outlive the server. A new page past the limits
  // on sessions is answered 503 with a short plain page; events and uploads that a browser
  // sends from a page of another origin are refused 403. Events of a session this process
  // does not hold get the invalid-session page; an upload for one is refused 404 with it.
  //
  // Below "/upload/" an upload resumes over tus 1.0 (creation, creation-with-upload,
  // termination, expiration). A POST creates one, with the checks of a plain upload before any
  // byte and its names in Upload-Metadata (metadata::kFileName, kSid, kId), and is answered
  // 201 with `Location: <id>`, relative to "/upload/". HEAD tells its synced offset; a PATCH at
  // that offset adds its body (409 at any other, 423 while another PATCH adds); DELETE removes
  // it. The request that completes it hands the file to the session as a plain upload does and
  // gets its answer ({token}), after which the id is unknown (404). Requests on an id must come
  // from the browser and the live, signed-in session that made it (else 403). An upload that
  // no request names for Settings::uploadExpiry goes, as do a session's when it ends.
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
  // The checks of an upload of `length` bytes for session `sid` before any byte of it, however
  // it comes: the origin, the session, the browser's key, a signed-in user, the file's name
  // (`nameMissing` is the refusal when there is none), the size limit and the free space.
  // Either `admitted` runs on a worker with the session, its cache folder made, or `refused`
  // with the answer, on any thread.
  using UploadAdmitted =
      std::function<void(std::shared_ptr<SessionRunner> runner, const std::string& name)>;
  using UploadRefused = std::function<void(http::Response refusal)>;
  void admitUpload(const http::RequestHeader& header, std::string_view sid,
                   const std::optional<std::string>& name, const std::string& nameMissing,
                   std::uint64_t length, UploadAdmitted admitted, UploadRefused refused);
  // Resumable uploads (the tus protocol) below "/upload/".
  void acceptResumable(const http::RequestHeader& header, http::UploadRoute::Decide decide);
  void createResumable(const http::RequestHeader& header, http::UploadRoute::Decide decide);
  void headResumable(const http::RequestHeader& header, std::string_view id,
                     const http::UploadRoute::Decide& decide);
  void patchResumable(const http::RequestHeader& header, std::string_view id,
                      const http::UploadRoute::Decide& decide);
  void deleteResumable(const http::RequestHeader& header, std::string_view id,
                       const http::UploadRoute::Decide& decide);
  // The refusal of a request on `upload` that does not come from the site, the signed-in
  // session and the browser that made it; nothing when it may go on. An upload whose session
  // has ended goes.
  std::optional<http::Response> resumableRefusal(const http::RequestHeader& header,
                                                 const ResumableUploads::Upload& upload);
  // The body goes into the upload's file through `writer`; once it is all there and synced,
  // the offset moves, and the upload is handed to its session when complete.
  http::UploadRoute::Append appendTo(std::shared_ptr<ResumableUploads::Upload> upload,
                                     http::PartialUpload::Writer writer, http::Framing framing,
                                     bool creation);
  // Hands a complete upload to its session as a finished plain upload is, and answers with
  // what the session answers.
  void finishResumable(const std::shared_ptr<ResumableUploads::Upload>& upload,
                       http::Framing framing, bool creation,
                       const std::shared_ptr<http::Responder>& out);
  // The answer that tells an upload's offset and expiry; `creation` adds its Location.
  http::StringResponse resumableState(http::Framing framing, http::bhttp::status status,
                                      const ResumableUploads::Upload& upload, bool creation);
  void completeUpload(const http::RequestHeader& header, const std::filesystem::path& file,
                      std::uint64_t bytes, http::Responder responder);
  // The answer to an upload whose body could not be written: the dialog's text for a full
  // disk or a file too large for it, else the error.
  http::Response uploadFailed(http::Framing framing, std::error_code error);
  // The same, for a resumable upload.
  http::Response tusFailure(http::Framing framing, std::error_code error);

  const Application& app_;
  WorkerPool workers_;
  ApplicationPage page_;
  std::unique_ptr<SessionRegistry> registry_;
  ResumableUploads uploads_;
};

}  // namespace ui
