#include "WebApp.h"

#include "Pages.h"
#include "Random.h"
#include "ui/ErrorText.h"
#include "ui/protocol/Protocol.h"

#include "base/Utf8.h"
#include "http/Message.h"
#include "http/Origin.h"
#include "http/Percent.h"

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

std::string_view targetOf(const http::RequestHeader& header) {
  return {header.target().data(), header.target().size()};
}

std::string_view fileNameOf(const http::RequestHeader& header) {
  return http::toStd(header[http::toBeast(kFileNameHeader)]);
}

// The session that an upload's target names.
std::optional<SessionId> uploadSession(const http::RequestHeader& header) {
  return SessionId::parse(http::queryParam(targetOf(header), field::kSid));
}

}  // namespace

std::vector<BrowserKey> WebApp::browserKeysOf(const http::RequestHeader& header) {
  const std::string name = std::string(WebApp::kBrowserCookie) + "=";
  std::vector<BrowserKey> keys;
  const auto [first, last] = header.equal_range(bhttp::field::cookie);
  for (auto field = first; field != last; ++field) {
    const std::string_view cookies = http::toStd(field->value());
    for (std::size_t pos = 0; pos < cookies.size();) {
      while (pos < cookies.size() && (cookies[pos] == ' ' || cookies[pos] == ';')) ++pos;
      std::size_t end = std::min(cookies.find(';', pos), cookies.size());
      std::string_view pair = cookies.substr(pos, end - pos);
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
  return std::string(name) + "=" + value + "; HttpOnly; SameSite=Lax" + (secure ? "; Secure" : "");
}

// Whether the request comes from the session's browser: by any of the keys it carries.
bool fromBrowserOf(SessionRunner& runner, const std::vector<BrowserKey>& keys) {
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
    if (space.available < length || space.available - length < s.freeSpaceReserve) return false;
  }
  return true;
}

// A file name extension safe to keep on a cache file: letters and digits only.
std::string cacheExtension(const std::string& clientName) {
  auto dot = clientName.rfind('.');
  if (dot == std::string::npos || clientName.size() - dot > 17) return {};
  std::string ext = clientName.substr(dot);
  bool plain =
      std::all_of(ext.begin() + 1, ext.end(), [](unsigned char c) { return std::isalnum(c); });
  return plain && ext.size() > 1 ? ext : std::string();
}

}  // namespace

WebApp::WebApp(const Application& app, unsigned workerThreads)
    : app_(app),
      workers_(workerThreads),
      page_(app),
      registry_(std::make_unique<SessionRegistry>(app, workers_.executor(), workers_.executor())) {}

WebApp::~WebApp() {
  registry_->endAll();
  workers_.join();
  registry_.reset();
}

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
  router.upload(
      std::string(path::kUpload),
      {[this](const auto& header, auto decide) { acceptUpload(header, std::move(decide)); },
       [this](const auto& header, const auto& file, auto bytes, auto responder) {
         completeUpload(header, file, bytes, std::move(responder));
       },
       {},
       [this](const auto& header, std::error_code error) { return uploadFailed(header, error); }});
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
  const BrowserKey key = newKey ? SessionRunner::newBrowserKey() : keys.front();
  auto made = registry_->create(key, responder.clientAddress());
  if (!made) {
    auto busy = reply(header, bhttp::status::service_unavailable, "text/plain; charset=utf-8",
                      app_.settings().busyMessage + "\n");
    busy.set(bhttp::field::retry_after, kBusyRetrySeconds);
    return responder.send(std::move(busy));
  }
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
      if (!page.signedInAs.empty()) registry_->signedInAtStart(made.id, page.signedInAs);
    } catch (const std::exception& e) {
      logShownError(e.what(), out->clientAddress(), "session start");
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
      response.insert(bhttp::field::set_cookie, cookie(WebApp::kNodeCookie, node, secure));
    }
    if (header.method() == bhttp::verb::head) response.body().clear();
    out->send(std::move(response));
  });
}

void WebApp::events(http::StringRequest&& request, http::Responder responder) {
  const http::RequestHeader& header = request.base();
  if (header.method() != bhttp::verb::post) {
    return responder.send(jsonError(header, bhttp::status::method_not_allowed, "POST only"));
  }
  if (http::isCrossOrigin(header)) {
    return responder.send(
        jsonError(header, bhttp::status::forbidden, "requests from another site are refused"));
  }
  EventRequest posted;
  try {
    posted = parseEventRequest(request.body());
  } catch (const std::exception& e) {
    return responder.send(jsonError(header, bhttp::status::bad_request, e.what()));
  }
  const std::optional<SessionId> sid = SessionId::parse(posted.sid);
  auto runner = sid ? registry_->find(*sid) : nullptr;
  if (!runner) {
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
  auto reply = [framing = http::Framing(header), secure,
                out = share(std::move(responder))](SessionRunner::Reply r) {
    auto response = jsonReply(framing, r.status, std::move(r.body));
    if (r.browserKey) {
      response.set(bhttp::field::set_cookie,
                   cookie(WebApp::kBrowserCookie, r.browserKey->text(), secure));
    }
    out->send(std::move(response));
  };
  if (keyOfSession) {
    runner->post(posted.seq, std::move(posted.events), std::move(reply));
  } else {
    runner->postRepeat(posted.seq, *movedFrom, std::move(reply));
  }
}

void WebApp::acceptUpload(const http::RequestHeader& header, http::UploadRoute::Decide decide) {
  auto refuse = [decide, framing = http::Framing(header)](bhttp::status status,
                                                          const std::string& message) {
    decide({{}, jsonError(framing, status, message)});
  };
  if (header.method() != bhttp::verb::put) {
    return refuse(bhttp::status::method_not_allowed, "PUT only");
  }
  if (http::isCrossOrigin(header)) {
    return refuse(bhttp::status::forbidden, "requests from another site are refused");
  }
  const std::optional<SessionId> sid = uploadSession(header);
  auto runner = sid ? registry_->find(*sid) : nullptr;
  if (!runner || runner->ended()) return decide({{}, uploadOfNoSession(header, app_.settings())});
  if (!fromBrowserOf(*runner, browserKeysOf(header))) {
    return refuse(bhttp::status::forbidden, "this session belongs to another browser");
  }
  if (runner->identity().empty()) return refuse(bhttp::status::forbidden, "sign in to upload");
  auto name = http::percentDecode(fileNameOf(header));
  if (!name || name->empty())
    return refuse(bhttp::status::bad_request, "no " + std::string(kFileNameHeader));
  const Settings& s = app_.settings();
  // It becomes the entry's title, which every page and the log show.
  if (!base::isValidUtf8(*name)) return refuse(bhttp::status::bad_request, s.uploadBadName);
  const std::uint64_t length = contentLength(header);
  if (s.uploadSizeLimit && length > *s.uploadSizeLimit) {
    return refuse(bhttp::status::payload_too_large, s.uploadTooLarge);
  }
  // Free space and the cache folder are asked of the file system, which may be a network one
  // that stalls: on the worker pool, so that no other connection of this I/O thread waits.
  boost::asio::post(workers(), [&s, refuse, decide = std::move(decide), runner = std::move(runner),
                                framing = http::Framing(header), length,
                                file = randomHex(16) + cacheExtension(*name)] {
    if (!roomFor(length, s)) return refuse(bhttp::status::insufficient_storage, s.uploadNoSpace);
    if (runner->ended()) return decide({{}, uploadOfNoSession(framing, s)});
    std::error_code ec;
    std::filesystem::create_directories(runner->cachePath(), ec);
    if (ec) return refuse(bhttp::status::internal_server_error, "cannot keep the upload");
    runner->touch();
    decide({runner->cachePath() / file, std::nullopt});
  });
}

http::Response WebApp::uploadFailed(const http::RequestHeader& header, std::error_code error) {
  const Settings& s = app_.settings();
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

void WebApp::completeUpload(const http::RequestHeader& header, const std::filesystem::path& file,
                            std::uint64_t bytes, http::Responder responder) {
  const std::optional<SessionId> sid = uploadSession(header);
  auto runner = sid ? registry_->find(*sid) : nullptr;
  std::uint32_t uploaderId = 0;
  try {
    uploaderId =
        static_cast<std::uint32_t>(std::stoul(http::queryParam(targetOf(header), field::kId)));
  } catch (const std::exception&) {
  }
  if (!runner || uploaderId == 0) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (!runner) return responder.send(uploadOfNoSession(header, app_.settings()));
    return responder.send(jsonError(header, bhttp::status::not_found, "no such upload"));
  }
  UploadedFile uploaded{http::percentDecode(fileNameOf(header)).value_or(""), file, bytes};
  runner->addUpload(uploaderId, std::move(uploaded),
                    [header, out = share(std::move(responder))](SessionRunner::Reply r) {
                      out->send(jsonReply(header, r.status, std::move(r.body)));
                    });
}

}  // namespace ui
