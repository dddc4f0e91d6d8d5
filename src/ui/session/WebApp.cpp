/*
 * Answers the application's HTTP routes: the page that starts a session, the events posted to it,
 * and files sent whole or in resumable pieces. The page route registers a session and renders it;
 * later requests find it by id and must carry a browser key that it accepts. Both kinds of upload
 * pass admitUpload() and end in SessionRunner::addUpload(). Between requests a resumable upload
 * waits in uploads_, and whoever takes it from there decides what becomes of its file. Rendering,
 * file system checks and disk syncs run on the worker pool, so answers often leave after the
 * handler has returned.
 */
#include "WebApp.h"

#include "Pages.h"
#include "Random.h"
#include "ui/ErrorText.h"
#include "ui/protocol/Protocol.h"

#include "base/Log.h"
#include "base/Utf8.h"
#include "http/Message.h"
#include "http/Origin.h"
#include "http/Percent.h"
#include "http/TusHeaders.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ui {

namespace bhttp = http::bhttp;

namespace {

// What a refused new page is told to wait: silent sessions make room within minutes.
constexpr const char* kBusyRetrySeconds = "60";
// Refusals that the event, upload and resumable routes share.
constexpr const char* kCrossSite = "requests from another site are refused";
constexpr const char* kSignInToUpload = "sign in to upload";

// The type of the body of a request that adds to a resumable upload.
constexpr std::string_view kOffsetStream = "application/offset+octet-stream";

// The view points into the header and must not outlive it.
std::string_view targetOf(const http::RequestHeader& header) {
  return {header.target().data(), header.target().size()};
}

// Still percent-encoded, and empty when the field is missing.
std::string_view fileNameOf(const http::RequestHeader& header) {
  return http::toStd(header[http::toBeast(kFileNameHeader)]);
}

// The session that an upload's target names.
std::optional<SessionId> uploadSession(const http::RequestHeader& header) {
  return SessionId::parse(http::queryParam(targetOf(header), field::kSid));
}

}  // namespace

// Gathers every distinct key the request carries, in the order sent. A browser can hold cookies of
// one name for several paths, such as "/" and "/disk", and sends them all, so taking just the
// first could miss the session's key.
std::vector<BrowserKey> WebApp::browserKeysOf(const http::RequestHeader& header) {
  // The "=" is part of the comparison, so a cookie whose name merely begins with this one does not
  // match.
  const std::string name = std::string(WebApp::kBrowserCookie) + "=";
  std::vector<BrowserKey> keys;
  // A request may spread its cookies over several Cookie fields.
  const auto [first, last] = header.equal_range(bhttp::field::cookie);
  for (auto field = first; field != last; ++field) {
    const std::string_view cookies = http::toStd(field->value());
    for (std::size_t pos = 0; pos < cookies.size();) {
      while (pos < cookies.size() && (cookies[pos] == ' ' || cookies[pos] == ';')) ++pos;
      // Without a further ';' find() gives npos, which min() turns into the end of the text. For
      // "a=1; b=2" the first pair is [0, 3), the next round skips "; " and the second pair is [5,
      // 8).
      std::size_t end = std::min(cookies.find(';', pos), cookies.size());
      std::string_view pair = cookies.substr(pos, end - pos);
      // Moved on before the `continue` below, or a foreign cookie would be looked at forever.
      pos = end;
      if (!pair.starts_with(name)) continue;
      const std::optional<BrowserKey> key = BrowserKey::parse(pair.substr(name.size()));
      if (key && std::find(keys.begin(), keys.end(), *key) == keys.end()) keys.push_back(*key);
    }
  }
  return keys;
}

namespace {

http::StringResponse reply(http::Framing request, bhttp::status status, std::string_view type,
                           std::string body) {
  // Marked no-store because a page or a state belongs to one session at one moment: a cached copy
  // would name an old session or a stale offset.
  auto response = http::textResponse(request, status, type, std::move(body));
  response.set(bhttp::field::cache_control, "no-store");
  return response;
}

http::StringResponse jsonReply(http::Framing request, int status, std::string body) {
  return reply(request, static_cast<bhttp::status>(status), "application/json; charset=utf-8",
               std::move(body));
}

http::StringResponse jsonError(http::Framing request, bhttp::status status,
                               const std::string& message) {
  return jsonReply(request, static_cast<int>(status), toJsonText({{field::kError, message}}));
}

// The answer to a request that names a session this process does not hold (it has ended, or
// another process held it): the invalid-session page, which the runtime shows in place of the
// application page.
Json invalidSession(const Settings& s) {
  return {{field::kPage, fillTemplate(s.invalidSessionTemplate, s.invalidSessionMessage)}};
}

// An upload for such a session is refused, with that page for the runtime to show.
http::StringResponse uploadOfNoSession(http::Framing request, const Settings& s) {
  Json body = invalidSession(s);
  body[field::kError] = "no such session";
  return jsonReply(request, static_cast<int>(bhttp::status::not_found), toJsonText(body));
}

// The browser's key and the balancer's route. Without a Path the browser keeps a cookie for the
// folder the page was loaded from: the whole site when served at "/", only "/disk" when a proxy
// serves the program under "/disk/". Secure once a trusted proxy says the browser came over
// HTTPS.
std::string cookie(std::string_view name, const std::string& value, bool secure) {
  // With neither Expires nor Max-Age it is a cookie for the browser's session. HttpOnly keeps it
  // from scripts, and SameSite=Lax keeps it out of POST and PUT requests that other sites cause.
  return std::string(name) + "=" + value + "; HttpOnly; SameSite=Lax" + (secure ? "; Secure" : "");
}

// Whether the request comes from the session's browser: by any of the keys it carries.
bool fromBrowserOf(SessionRunner& runner, const std::vector<BrowserKey>& keys) {
  // A request without keys gives false, so it is treated as coming from another browser.
  return std::any_of(keys.begin(), keys.end(),
                     [&runner](const BrowserKey& key) { return runner.acceptsKey(key); });
}

// The key among those the request carries that the session has just moved from, if any.
std::optional<BrowserKey> keyMovedFrom(const SessionRunner& runner,
                                       const std::vector<BrowserKey>& keys) {
  for (const BrowserKey& key : keys) {
    if (runner.movedFrom(key)) return key;
  }
  return std::nullopt;
}

// A Responder that std::function can hold.
using SharedResponder = std::shared_ptr<http::Responder>;
SharedResponder share(http::Responder responder) {
  return std::make_shared<http::Responder>(std::move(responder));
}

// The body's length as the header gives it (the server takes uploads only with one).
std::uint64_t contentLength(const http::RequestHeader& header) {
  auto text = header[bhttp::field::content_length];
  std::uint64_t length = 0;
  // A field that is missing or does not parse leaves 0, which createResumable() takes to mean that
  // there is no body.
  std::from_chars(text.data(), text.data() + text.size(), length);
  return length;
}

// Whether `length` more bytes leave the reserve free on the cache folder's file system and on
// that of every folder that completed uploads are copied into. A folder whose free space
// cannot be read is not held against the upload: its writes report what is wrong.
bool roomFor(std::uint64_t length, const Settings& s) {
  std::vector<std::filesystem::path> folders = s.uploadFolders;
  folders.push_back(s.cacheRoot);
  for (const auto& folder : folders) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    if (ec) continue;
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes available and a
    // reserve of 50, a length of 40 leaves 60 and passes, 60 leaves 40 and is refused, and 120 is
    // caught before the subtraction.
    if (space.available < length || space.available - length < s.freeSpaceReserve) return false;
  }
  return true;
}

// A file name extension safe to keep on a cache file: letters and digits only.
std::string cacheExtension(const std::string& clientName) {
  auto dot = clientName.rfind('.');
  // The difference counts the dot, so at most 16 characters may follow it. Only the last dot
  // matters: "a.tar.gz" gives ".gz".
  if (dot == std::string::npos || clientName.size() - dot > 17) return {};
  std::string ext = clientName.substr(dot);
  // The cast to unsigned char is needed because isalnum() is undefined for negative values.
  // all_of() is true for an empty range, so a name that ends in a dot is turned away by the size
  // test below.
  bool plain =
      std::all_of(ext.begin() + 1, ext.end(), [](unsigned char c) { return std::isalnum(c); });
  return plain && ext.size() > 1 ? ext : std::string();
}

// The answers of resumable uploads carry the protocol's version, errors as JSON as a plain
// upload's do.
http::StringResponse tusError(http::Framing request, bhttp::status status,
                              const std::string& message) {
  auto response = jsonError(request, status, message);
  http::setTusResumable(response);
  return response;
}

http::StringResponse tusReply(http::Framing request, bhttp::status status) {
  auto response = reply(request, status, "text/plain; charset=utf-8", "");
  // There is no body, so the type that reply() had to be given is taken out again.
  response.erase(bhttp::field::content_type);
  http::setTusResumable(response);
  return response;
}

// Tells an absent field from an empty one, which header[name] cannot. The view points into the
// header.
std::optional<std::string_view> fieldOf(const http::RequestHeader& header, const char* name) {
  auto it = header.find(name);
  if (it == header.end()) return std::nullopt;
  return http::toStd(it->value());
}

// Whether the body is declared as bytes of an upload, as the protocol asks of one that has any.
bool isOffsetStream(const http::RequestHeader& header) {
  // An absent field never equals the type, and the comparison is exact: a parameter after the type
  // counts as another type.
  return fieldOf(header, "Content-Type") == std::optional<std::string_view>(kOffsetStream);
}

std::optional<std::string> metadataText(const http::TusMetadata& metadata, std::string_view key) {
  auto it = metadata.find(key);
  // An empty value counts as missing, so that callers have one case to refuse.
  if (it == metadata.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace

WebApp::WebApp(const Application& app, unsigned workerThreads)
    : app_(app),
      workers_(workerThreads),
      page_(app),
      registry_(std::make_unique<SessionRegistry>(app, workers_.executor(), workers_.executor())),
      uploads_(app.settings().uploadExpiry) {}

WebApp::~WebApp() {
  // The order matters. Tasks on the pool hold a plain pointer to this object and use registry_, so
  // the sessions are ended first, join() then waits for the tasks, and only after that may the
  // registry go.
  registry_->endAll();
  workers_.join();
  registry_.reset();
}

// The handlers capture `this`, so this object must outlive the router's use of them.
void WebApp::install(http::Router& router) {
  router.text(std::string(path::kPage),
              {[this](http::StringRequest&& request, http::Responder responder) {
                 page(std::move(request), std::move(responder));
               },
               1024});
  router.text(std::string(path::kEvents),
              {[this](http::StringRequest&& request, http::Responder responder) {
                 events(std::move(request), std::move(responder));
               },
               std::uint64_t{256} * 1024});
  // The server receives the body itself: acceptUpload() names the file or refuses before the body
  // is stored, completeUpload() gets the finished file, and uploadFailed() words the answer when
  // storing fails.
  router.upload(
      std::string(path::kUpload),
      {[this](const auto& header, const auto&, auto decide) {
         acceptUpload(header, std::move(decide));
       },
       [this](const auto& header, const auto& file, auto bytes, auto responder) {
         completeUpload(header, file, bytes, std::move(responder));
       },
       {},
       [this](const auto& header, std::error_code error) { return uploadFailed(header, error); }});
  // Only the deciding handler is given. What follows the body differs with each request and comes
  // with the decision, as the callbacks that appendTo() builds.
  router.upload(std::string(path::kResumableUploads),
                {[this](const auto& header, const auto&, auto decide) {
                   acceptResumable(header, std::move(decide));
                 },
                 {},
                 {},
                 {}});
}

void WebApp::page(http::StringRequest&& request, http::Responder responder) {
  const http::RequestHeader& header = request.base();
  if (http::targetPath(targetOf(header)) != path::kPage) {
    return responder.send(
        reply(header, bhttp::status::not_found, "text/plain; charset=utf-8", "Not found\n"));
  }
  if (header.method() != bhttp::verb::get && header.method() != bhttp::verb::head) {
    return responder.send(reply(header, bhttp::status::method_not_allowed,
                                "text/plain; charset=utf-8", "Only GET is served here\n"));
  }
  const std::vector<BrowserKey> keys = browserKeysOf(header);
  const bool newKey = keys.empty();
  // A browser that already has a key keeps it, so its pages share one key. The cookie is set below
  // only when the key is new.
  const BrowserKey key = newKey ? SessionRunner::newBrowserKey() : keys.front();
  auto made = registry_->create(key, responder.clientAddress());
  // No room for another session: the visitor gets 503 with Retry-After, and nothing has been
  // started that would need ending.
  if (!made) {
    auto busy = reply(header, bhttp::status::service_unavailable, "text/plain; charset=utf-8",
                      app_.settings().busyMessage + "\n");
    busy.set(bhttp::field::retry_after, kBusyRetrySeconds);
    return responder.send(std::move(busy));
  }
  // Asked before the responder is moved into the task.
  const bool secure = responder.viaHttps();
  // Rendering runs the creation handlers, which may wait on the store.
  boost::asio::post(workers(), [this, header, key, newKey, secure, made = *made,
                                out = share(std::move(responder))] {
    const Settings& settings = app_.settings();
    bool started = true;
    std::string html;
    try {
      ApplicationPage::Page page = page_.page(made.id.text(), made.startedAt, out->clientAddress());
      html = std::move(page.html);
      // A creation handler may have signed the visitor in during rendering, after the registry had
      // made its entry, so the registry is told here.
      if (!page.signedInAs.empty()) registry_->signedInAtStart(made.id, page.signedInAs);
    } catch (const std::exception& e) {
      logShownError(e.what(), out->clientAddress(), "session start");
      // The session was registered before rendering. Ending it here keeps a page that failed to
      // start from holding a place in the registry.
      registry_->end(made.id);
      started = false;
      html = exceptionPage(settings, e.what());
    }
    auto response =
        reply(header, started ? bhttp::status::ok : bhttp::status::internal_server_error,
              "text/html; charset=utf-8", std::move(html));
    if (newKey) {
      response.set(bhttp::field::set_cookie, cookie(WebApp::kBrowserCookie, key.text(), secure));
    }
    if (const std::string& node = settings.node; !node.empty()) {
      // Uses insert() and not set(), which would replace the Set-Cookie field with the browser's
      // key that was added just above.
      response.insert(bhttp::field::set_cookie, cookie(WebApp::kNodeCookie, node, secure));
    }
    // HEAD goes the same way as GET, with the same status and cookies, and loses only the body.
    if (header.method() == bhttp::verb::head) response.body().clear();
    out->send(std::move(response));
  });
}

// The checks go from method, origin and body to the session and then the browser's key; only a
// request that passes them all reaches the runner, which answers through the callback.
void WebApp::events(http::StringRequest&& request, http::Responder responder) {
  const http::RequestHeader& header = request.base();
  if (header.method() != bhttp::verb::post) {
    return responder.send(jsonError(header, bhttp::status::method_not_allowed, "POST only"));
  }
  if (http::isCrossOrigin(header)) {
    return responder.send(jsonError(header, bhttp::status::forbidden, kCrossSite));
  }
  EventRequest posted;
  try {
    posted = parseEventRequest(request.body());
  } catch (const std::exception& e) {
    return responder.send(jsonError(header, bhttp::status::bad_request, e.what()));
  }
  const std::optional<SessionId> sid = SessionId::parse(posted.sid);
  // An id that does not parse is treated like one that is unknown.
  auto runner = sid ? registry_->find(*sid) : nullptr;
  if (!runner) {
    // Sent with status 200, because the body is an ordinary answer for the runtime: a page to show
    // in place of the application.
    return responder.send(jsonReply(header, 200, toJsonText(invalidSession(app_.settings()))));
  }
  const std::vector<BrowserKey> keys = browserKeysOf(header);
  const bool keyOfSession = fromBrowserOf(*runner, keys);
  // The key the session has just moved from may only repeat the request that moved it.
  const std::optional<BrowserKey> movedFrom =
      keyOfSession ? std::nullopt : keyMovedFrom(*runner, keys);
  if (!keyOfSession && !movedFrom) {
    return responder.send(
        jsonError(header, bhttp::status::forbidden, SessionRunner::kOtherBrowser));
  }
  const bool secure = responder.viaHttps();
  // The runner may call this after the request is gone, so it keeps its own copy of the framing
  // and shares the responder.
  auto reply = [framing = http::Framing(header), secure,
                out = share(std::move(responder))](SessionRunner::Reply r) {
    auto response = jsonReply(framing, r.status, std::move(r.body));
    // The session has moved to another key. The browser learns of it only from this cookie, and
    // its later requests need it.
    if (r.browserKey) {
      response.set(bhttp::field::set_cookie,
                   cookie(WebApp::kBrowserCookie, r.browserKey->text(), secure));
    }
    out->send(std::move(response));
  };
  // Suppose request 7 signs the visitor in and its answer is lost: the browser still has the old
  // key and sends 7 again. That repeat goes to postRepeat() without its events, so the old key
  // cannot bring new ones into the session.
  if (keyOfSession) {
    runner->post(posted.seq, std::move(posted.events), std::move(reply));
  } else {
    runner->postRepeat(posted.seq, *movedFrom, std::move(reply));
  }
}

// Runs before the body is stored. A decision has three places, and each one made in this code
// fills exactly one: the file to store the body in, a refusal, or the Append that takes the body
// for a resumable upload.
void WebApp::acceptUpload(const http::RequestHeader& header, http::UploadRoute::Decide decide) {
  if (header.method() != bhttp::verb::put) {
    return decide({{}, jsonError(header, bhttp::status::method_not_allowed, "PUT only"), {}});
  }
  std::optional<std::string> name = http::percentDecode(fileNameOf(header));
  // A name that cannot be decoded and an empty one both become "missing", which admitUpload()
  // refuses with the message given here.
  if (name && name->empty()) name.reset();
  admitUpload(
      header, http::queryParam(targetOf(header), field::kSid), name,
      "no " + std::string(kFileNameHeader), contentLength(header),
      [decide](const std::shared_ptr<SessionRunner>& runner, const std::string& admittedName) {
        // The client's name gives only a filtered extension. The rest is random, so two uploads of
        // the same name do not meet in the cache folder.
        decide({runner->cachePath() / (randomHex(16) + cacheExtension(admittedName)), {}, {}});
      },
      [decide](http::Response refusal) {
        decide({{}, std::move(refusal), {}});
      });
}

// Calls either `admitted` or `refused`, once. Refusals that need no file system come before this
// returns; the others, and the admission itself, come later on a worker. `header`, `sid` and
// `name` need to last only until the return, since the task takes copies.
void WebApp::admitUpload(const http::RequestHeader& header, std::string_view sid,
                         const std::optional<std::string>& name, const std::string& nameMissing,
                         std::uint64_t length, UploadAdmitted admitted, UploadRefused refused) {
  // Holds copies of `refused` and the framing, because the worker task uses it after the header
  // may be gone.
  auto refuse = [refused, framing = http::Framing(header)](bhttp::status status,
                                                           const std::string& message) {
    refused(jsonError(framing, status, message));
  };
  if (http::isCrossOrigin(header)) {
    return refuse(bhttp::status::forbidden, kCrossSite);
  }
  const std::optional<SessionId> id = SessionId::parse(sid);
  auto runner = id ? registry_->find(*id) : nullptr;
  // A runner may still be in the registry after its session has ended, so finding it is not
  // enough.
  if (!runner || runner->ended()) return refused(uploadOfNoSession(header, app_.settings()));
  if (!fromBrowserOf(*runner, browserKeysOf(header))) {
    return refuse(bhttp::status::forbidden, SessionRunner::kOtherBrowser);
  }
  if (runner->identity().empty()) return refuse(bhttp::status::forbidden, kSignInToUpload);
  if (!name) return refuse(bhttp::status::bad_request, nameMissing);
  const Settings& s = app_.settings();
  // It becomes the entry's title, which every page and the log show.
  if (!base::isValidUtf8(*name)) return refuse(bhttp::status::bad_request, s.uploadBadName);
  // Without a limit in the settings every length passes. With a limit of 100 bytes, 100 is taken
  // and 101 refused.
  if (s.uploadSizeLimit && length > *s.uploadSizeLimit) {
    return refuse(bhttp::status::payload_too_large, s.uploadTooLarge);
  }
  // Free space and the cache folder are asked of the file system, which may be a network one
  // that stalls: on the worker pool, so that no other connection of this I/O thread waits.
  boost::asio::post(workers(), [&s, refuse, refused = std::move(refused),
                                admitted = std::move(admitted), runner = std::move(runner),
                                framing = http::Framing(header), length, name = *name] {
    if (!roomFor(length, s)) return refuse(bhttp::status::insufficient_storage, s.uploadNoSpace);
    // Asked again because the session may have ended while this task waited for a worker. Creating
    // the folder for it would leave one that nobody uses.
    if (runner->ended()) return refused(uploadOfNoSession(framing, s));
    std::error_code ec;
    // A folder that exists already is no error.
    std::filesystem::create_directories(runner->cachePath(), ec);
    if (ec) return refuse(bhttp::status::internal_server_error, "cannot keep the upload");
    // Reached only when every check has passed, so a refused upload does not touch the session.
    runner->touch();
    admitted(runner, name);
  });
}

http::Response WebApp::uploadFailed(http::Framing header, std::error_code error) {
  const Settings& s = app_.settings();
  // A full disk can still turn up here after roomFor() has agreed: it looks at one upload at a
  // time, and two that each fit alone may not fit together.
  if (error == std::errc::no_space_on_device ||
      error == std::error_code(EDQUOT, std::generic_category())) {
    return jsonError(header, bhttp::status::insufficient_storage, s.uploadNoSpace);
  }
  if (error == std::errc::file_too_large) {
    return jsonError(header, bhttp::status::payload_too_large, s.uploadTooLarge);
  }
  return jsonError(header, bhttp::status::internal_server_error,
                   "the upload could not be stored: " + error.message());
}

// Receives the file once the whole body is stored, and has to either hand it to the session or
// remove it. The session is looked up again because it may have ended while the body was coming
// in.
void WebApp::completeUpload(const http::RequestHeader& header, const std::filesystem::path& file,
                            std::uint64_t bytes, http::Responder responder) {
  const std::optional<SessionId> sid = uploadSession(header);
  auto runner = sid ? registry_->find(*sid) : nullptr;
  // 0 stands for "no usable id": stoul() throws for a missing or unreadable one, and the empty
  // handler leaves the 0 for the test below.
  std::uint32_t uploaderId = 0;
  try {
    uploaderId =
        static_cast<std::uint32_t>(std::stoul(http::queryParam(targetOf(header), field::kId)));
  } catch (const std::exception&) {
  }
  if (!runner || uploaderId == 0) {
    // No session will take the file, so it is removed here. A failure to remove it does not change
    // the answer.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (!runner) return responder.send(uploadOfNoSession(header, app_.settings()));
    return responder.send(jsonError(header, bhttp::status::not_found, "no such upload"));
  }
  // acceptUpload() has already refused names that do not decode, so the fallback only satisfies
  // the type.
  UploadedFile uploaded{http::percentDecode(fileNameOf(header)).value_or(""), file, bytes};
  runner->addUpload(uploaderId, std::move(uploaded),
                    [header, out = share(std::move(responder))](SessionRunner::Reply r) {
                      out->send(jsonReply(header, r.status, std::move(r.body)));
                    });
}

// Sorts requests by target and method: the bare route creates an upload, and the route followed by
// an id works on that one.
void WebApp::acceptResumable(const http::RequestHeader& header, http::UploadRoute::Decide decide) {
  // Refers to the parameter `decide`, so it may be used only before this returns and not after
  // `decide` has been moved away.
  auto answer = [&decide](http::Response response) { decide({{}, std::move(response), {}}); };
  // OPTIONS comes before the version check, since a client asks it to learn which versions and
  // extensions there are.
  if (header.method() == bhttp::verb::options) {
    auto response = reply(header, bhttp::status::no_content, "text/plain; charset=utf-8", "");
    response.erase(bhttp::field::content_type);
    http::setTusDiscovery(response, {app_.settings().uploadSizeLimit, false});
    return answer(std::move(response));
  }
  if (auto wrong =
          http::checkTusResumable(fieldOf(header, http::kTusResumableHeader).value_or(""))) {
    auto response = tusError(header, wrong->status, wrong->message);
    // Names the supported version, so that a client which sent another can tell what to use.
    http::setTusVersion(response);
    return answer(std::move(response));
  }
  // Expired uploads are cleared in passing by the requests that get this far. The callback tells
  // the table whether the upload's session is still alive.
  uploads_.sweep([this](const SessionId& id) {
    auto runner = registry_->find(id);
    return runner && !runner->ended();
  });
  // What follows the route's own path is the id; it is empty when the target is the route itself.
  const std::string_view id =
      http::targetPath(targetOf(header)).substr(path::kResumableUploads.size());
  if (id.empty()) {
    if (header.method() == bhttp::verb::post) return createResumable(header, std::move(decide));
    return answer(tusError(header, bhttp::status::method_not_allowed, "POST only"));
  }
  switch (header.method()) {
    case bhttp::verb::head:
      return headResumable(header, id, decide);
    case bhttp::verb::patch:
      return patchResumable(header, id, decide);
    case bhttp::verb::delete_:
      return deleteResumable(header, id, decide);
    default:
      return answer(
          tusError(header, bhttp::status::method_not_allowed, "HEAD, PATCH or DELETE only"));
  }
}

// Checks the protocol's fields, lets admitUpload() judge the session and the space, then creates
// the file and its entry in uploads_. The request may already bring the first bytes, or all of
// them, in its body.
void WebApp::createResumable(const http::RequestHeader& header, http::UploadRoute::Decide decide) {
  const Settings& s = app_.settings();
  // Works through references and serves only the checks made before this returns. The callbacks
  // given to admitUpload() may run later and copy `decide` instead.
  auto refuse = [&decide, &header](bhttp::status status, const std::string& message) {
    decide({{}, tusError(header, status, message), {}});
  };
  const auto lengthText = fieldOf(header, http::kUploadLengthHeader);
  if (!lengthText) {
    return refuse(bhttp::status::bad_request,
                  "Upload-Length is required: uploads of a length not known yet are not taken");
  }
  const auto length = http::parseUploadLength(*lengthText);
  if (!length.ok()) return refuse(length.error.status, length.error.message);
  const auto metadata =
      http::parseUploadMetadata(fieldOf(header, http::kUploadMetadataHeader).value_or(""));
  if (!metadata.ok()) return refuse(metadata.error.status, metadata.error.message);
  const std::uint64_t body = contentLength(header);
  // The type is asked for only when there is a body, since creating an upload without bytes is the
  // usual case.
  if (body > 0 && !isOffsetStream(header)) {
    return refuse(bhttp::status::unsupported_media_type,
                  "a body must be of type " + std::string(kOffsetStream));
  }
  // The first piece cannot be longer than the whole: with an Upload-Length of 100, a body of 40
  // leaves 60 for later requests and one of 101 is refused.
  if (body > *length.value) return refuse(bhttp::status::payload_too_large, s.uploadTooLarge);
  std::uint32_t uploaderId = 0;
  const std::string idText = metadataText(*metadata.value, metadata::kId).value_or("");
  // Text that is not a number leaves 0, which is refused like a missing id.
  std::from_chars(idText.data(), idText.data() + idText.size(), uploaderId);
  if (uploaderId == 0) return refuse(bhttp::status::bad_request, "no id in Upload-Metadata");
  admitUpload(
      header, metadataText(*metadata.value, metadata::kSid).value_or(""),
      metadataText(*metadata.value, metadata::kFileName), "no filename in Upload-Metadata",
      *length.value,
      [this, decide, framing = http::Framing(header), uploaderId, length = *length.value, body](
          const std::shared_ptr<SessionRunner>& runner, const std::string& name) {
        std::unique_ptr<http::PartialUpload> file;
        try {
          // The path is built as for a plain upload, but the file is tied to its final length from
          // the start, which later tells when it is complete.
          file = http::PartialUpload::create(
              runner->cachePath() / (randomHex(16) + cacheExtension(name)), length);
        } catch (const std::system_error& e) {
          base::log(base::LogLevel::error, "upload_failed",
                    {{"message", "cannot create a resumable upload"}, {"reason", e.what()}});
          return decide(
              {{},
               tusError(framing, bhttp::status::internal_server_error, "cannot keep the upload"),
               {}});
        }
        auto upload = uploads_.add(runner->id(), uploaderId, name, std::move(file));
        if (!upload) {
          return decide({{},
                         tusError(framing, bhttp::status::too_many_requests,
                                  "this page has too many uploads under way"),
                         {}});
        }
        // An empty upload is complete at once: it goes the way of one with a body.
        if (body == 0 && length > 0) {
          // For a length of 100, a request without a body ends here with 201 and offset 0. A body
          // of 40 goes on to the writer and is answered with 201 and offset 40, and a body of 100
          // finishes the upload within the same request.
          return decide({{}, resumableState(framing, bhttp::status::created, *upload, true), {}});
        }
        // Nobody has been told the new upload's id yet, so no other request can be holding its
        // writer, and the std::get below finds a Writer.
        auto writer = upload->file->append(0);
        decide({{},
                {},
                appendTo(upload, std::move(std::get<http::PartialUpload::Writer>(writer)), framing,
                         true)});
      },
      [decide](http::Response refusal) {
        // admitUpload() words its refusals for both kinds of upload, so the protocol's version
        // field is added here.
        if (auto* text = std::get_if<http::StringResponse>(&refusal)) http::setTusResumable(*text);
        decide({{}, std::move(refusal), {}});
      });
}

// Tells a client that lost its connection where to go on: the offset says how much is kept, the
// length how much there is to be.
void WebApp::headResumable(const http::RequestHeader& header, std::string_view id,
                           const http::UploadRoute::Decide& decide) {
  auto upload = uploads_.find(id);
  if (!upload)
    return decide({{}, tusError(header, bhttp::status::not_found, "no such upload"), {}});
  if (auto refusal = resumableRefusal(header, *upload)) return decide({{}, std::move(refusal), {}});
  auto response = resumableState(header, bhttp::status::ok, *upload, false);
  response.set(http::kUploadLengthHeader, std::to_string(upload->file->length()));
  decide({{}, std::move(response), {}});
}

// Adds the next piece. Headers are checked first, then the right to the upload, and the writer is
// asked for last, so a request that may not touch the upload never holds it.
void WebApp::patchResumable(const http::RequestHeader& header, std::string_view id,
                            const http::UploadRoute::Decide& decide) {
  auto refuse = [&decide, &header](bhttp::status status, const std::string& message) {
    decide({{}, tusError(header, status, message), {}});
  };
  if (!isOffsetStream(header)) {
    return refuse(bhttp::status::unsupported_media_type,
                  "the body must be of type " + std::string(kOffsetStream));
  }
  const auto offsetText = fieldOf(header, http::kUploadOffsetHeader);
  if (!offsetText) return refuse(bhttp::status::bad_request, "Upload-Offset is required");
  const auto offset = http::parseUploadOffset(*offsetText);
  if (!offset.ok()) return refuse(offset.error.status, offset.error.message);
  auto upload = uploads_.find(id);
  if (!upload) return refuse(bhttp::status::not_found, "no such upload");
  if (auto refusal = resumableRefusal(header, *upload)) return decide({{}, std::move(refusal), {}});
  // Checks the offset and claims the file in one step: while one request has the writer, another
  // gets Busy.
  auto writer = upload->file->append(*offset.value);
  if (auto* refused = std::get_if<http::PartialUpload::Refusal>(&writer)) {
    switch (*refused) {
      case http::PartialUpload::Refusal::WrongOffset: {
        auto response =
            tusError(header, bhttp::status::conflict, "Upload-Offset is not the upload's offset");
        // The true offset goes with the 409, so the client can continue from there without asking
        // by HEAD.
        response.set(http::kUploadOffsetHeader, std::to_string(upload->file->offset()));
        return decide({{}, std::move(response), {}});
      }
      case http::PartialUpload::Refusal::Busy:
        return refuse(bhttp::status::locked, "another request is adding to this upload");
      case http::PartialUpload::Refusal::Removed:
        return refuse(bhttp::status::not_found, "no such upload");
    }
  }
  // The subtraction cannot wrap, as append() has just accepted the offset as the upload's own.
  // With a length of 100 and an offset of 60, a body of 40 passes and 41 is refused. The writer is
  // a local, so returning here lets go of it.
  if (contentLength(header) > upload->file->length() - *offset.value) {
    return refuse(bhttp::status::payload_too_large, app_.settings().uploadTooLarge);
  }
  decide(
      {{},
       {},
       appendTo(upload, std::move(std::get<http::PartialUpload::Writer>(writer)), header, false)});
}

void WebApp::deleteResumable(const http::RequestHeader& header, std::string_view id,
                             const http::UploadRoute::Decide& decide) {
  auto upload = uploads_.find(id);
  if (!upload)
    return decide({{}, tusError(header, bhttp::status::not_found, "no such upload"), {}});
  if (auto refusal = resumableRefusal(header, *upload)) return decide({{}, std::move(refusal), {}});
  // Only the request that takes the entry removes the file. If the upload was completed since
  // find(), finishResumable() took it and the file is the session's; the answer is 204 either way.
  if (uploads_.take(id)) upload->file->remove();
  decide({{}, tusReply(header, bhttp::status::no_content), {}});
}

// Gives nothing when the request may go on. The session comes from the upload's entry and not from
// the request, so knowing an upload's id is not enough: the request must also carry a key of that
// session's browser.
std::optional<http::Response> WebApp::resumableRefusal(const http::RequestHeader& header,
                                                       const ResumableUploads::Upload& upload) {
  if (http::isCrossOrigin(header)) {
    return tusError(header, bhttp::status::forbidden, kCrossSite);
  }
  auto runner = registry_->find(upload.session);
  if (!runner || runner->ended()) {
    // The session is gone, so nobody can finish this upload. It is dropped now, and take() sees to
    // it that of several requests only one removes the file.
    if (auto gone = uploads_.take(upload.id)) gone->file->remove();
    Json body = invalidSession(app_.settings());
    body[field::kError] = "no such session";
    auto response = jsonReply(header, static_cast<int>(bhttp::status::forbidden), toJsonText(body));
    http::setTusResumable(response);
    return response;
  }
  if (!fromBrowserOf(*runner, browserKeysOf(header))) {
    return tusError(header, bhttp::status::forbidden, SessionRunner::kOtherBrowser);
  }
  if (runner->identity().empty()) {
    return tusError(header, bhttp::status::forbidden, kSignInToUpload);
  }
  runner->touch();
  return std::nullopt;
}

// Lends the writer to the server for the length of one body: the server writes to the descriptor
// and then ends the request through one of the callbacks. `creation` only shapes the answer: 201
// with a Location instead of 204.
http::UploadRoute::Append WebApp::appendTo(std::shared_ptr<ResumableUploads::Upload> upload,
                                           http::PartialUpload::Writer writer,
                                           http::Framing framing, bool creation) {
  using Held = std::optional<http::PartialUpload::Writer>;
  // Shared, because std::function needs callbacks that can be copied, and optional, so that
  // release() can end the writer while copies of the callbacks still exist.
  auto held = std::make_shared<Held>(std::move(writer));
  // Belongs to the writer, so it is good only until release() resets `held`.
  const int descriptor = (*held)->descriptor();
  upload->appending = true;
  // The writer goes (cutting back what it did not commit); the expiry starts again from here.
  auto release = [this, upload, held] {
    held->reset();
    upload->appending = false;
    // Called for its effect on the expiry; what it returns is not needed.
    uploads_.find(upload->id);
  };
  auto complete = [this, upload, held, release, framing, creation](std::uint64_t,
                                                                   http::Responder responder) {
    // The sync waits on the disk.
    boost::asio::post(workers(), [this, upload, held, release, framing, creation,
                                  out = share(std::move(responder))] {
      // Commit has to come before release(), which would otherwise cut the new bytes off again.
      // Releasing before the answer goes out lets the client send its next piece at once without
      // being told that the upload is busy.
      const std::error_code error = (*held)->commit();
      release();
      if (error) return out->send(tusFailure(framing, error));
      // For a length of 100, a piece of 40 is answered with offset 40. The next piece of 60
      // completes the file, and the answer then comes from the session.
      if (upload->file->complete()) return finishResumable(upload, framing, creation, out);
      out->send(resumableState(framing,
                               creation ? bhttp::status::created : bhttp::status::no_content,
                               *upload, creation));
    });
  };
  auto failed = [this, release, framing](std::error_code error) {
    // Nothing was committed, so the upload falls back to the offset it had and the client can send
    // the piece again.
    release();
    return tusFailure(framing, error);
  };
  return {descriptor, std::move(complete), release, std::move(failed)};
}

http::Response WebApp::tusFailure(http::Framing framing, std::error_code error) {
  http::Response response = uploadFailed(framing, error);
  if (auto* text = std::get_if<http::StringResponse>(&response)) http::setTusResumable(*text);
  return response;
}

void WebApp::finishResumable(const std::shared_ptr<ResumableUploads::Upload>& upload,
                             http::Framing framing, bool creation,
                             const std::shared_ptr<http::Responder>& out) {
  // Whoever takes it from the table has it: a DELETE meanwhile has removed it.
  if (!uploads_.take(upload->id)) {
    return out->send(tusError(framing, bhttp::status::not_found, "no such upload"));
  }
  auto runner = registry_->find(upload->session);
  if (!runner || runner->ended()) {
    // The entry has already left the table, so no sweep or DELETE will find this file any more.
    upload->file->remove();
    return out->send(uploadOfNoSession(framing, app_.settings()));
  }
  const std::uint64_t bytes = upload->file->length();
  UploadedFile uploaded{upload->name, upload->file->path(), bytes};
  // The callback keeps copies of the id and the length, so it does not depend on the upload's
  // entry, which is out of the table by now.
  runner->addUpload(upload->uploaderId, std::move(uploaded),
                    [framing, creation, bytes, location = upload->id, out](SessionRunner::Reply r) {
                      const bool taken = r.status == 200;
                      auto response =
                          jsonReply(framing, taken && creation ? 201 : r.status, std::move(r.body));
                      http::setTusResumable(response);
                      // An offset equal to the full length tells the client that everything has
                      // arrived, so it is sent only when the session took the file.
                      if (taken) response.set(http::kUploadOffsetHeader, std::to_string(bytes));
                      if (creation) response.set(bhttp::field::location, location);
                      out->send(std::move(response));
                    });
}

// The common answer of creation, PATCH and HEAD: how far the upload has come and when it expires.
// A Location of "ab12", given for a request to ".../upload/", leads the client to
// ".../upload/ab12".
http::StringResponse WebApp::resumableState(http::Framing framing, bhttp::status status,
                                            const ResumableUploads::Upload& upload, bool creation) {
  auto response = tusReply(framing, status);
  response.set(http::kUploadOffsetHeader, std::to_string(upload.file->offset()));
  http::setUploadExpires(response, uploads_.expires(upload));
  // Relative to the creation's own URL ".../upload/", so that it holds under any path prefix.
  if (creation) response.set(bhttp::field::location, upload.id);
  return response;
}

}  // namespace ui
