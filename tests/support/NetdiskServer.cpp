/*
 * Runs the net disk's web server inside the test process and plays the browser's part against it.
 * The constructor builds the fixture, puts a web server over the fixture's module and starts it.
 * The static helpers need no such object: they pass a NetdiskPage from call to call, and it
 * carries the sid, the cookie and the next sequence number. A test therefore opens a page first
 * and hands that same page to the later calls.
 */
#include "NetdiskServer.h"

#include "http/Percent.h"
#include "server/ProgramFolders.h"
#include "server/ProgramRoutes.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace bhttp = boost::beast::http;

NetdiskServer::NetdiskServer(const std::function<void(app::ServerConfig&)>& adjust)
    : NetdiskServer(StoreEngine::Sqlite, adjust) {}

NetdiskServer::NetdiskServer(StoreEngine engine,
                             const std::function<void(app::ServerConfig&)>& adjust)
    : fixture_(engine, adjust) {
  app::TUniServerModule& module = fixture_.serverModule();
  http::ServerOptions options;
  // Port 0 lets the system pick a free port; callers ask port() for it.
  options.port = 0;
  options.serverName = module.settings().title;
  options.threads = 4;
  const char* build = std::getenv("NETDISK_BUILD_DIR");
  server_ = std::make_unique<ui::WebServer>(
      module, options, server::programAssets(build ? build : "."),
      [&module](http::Router& router, ui::WebApp& web) {
        server::installProgramRoutes(router, web, module, dav::DavSettings{});
      });
  server_->start();
}

NetdiskPage NetdiskServer::open(HttpClient& client, const std::string& cookie) {
  return {loadPage(client, cookie)};
}

ui::Json NetdiskServer::post(HttpClient& client, NetdiskPage& page, const std::string& events) {
  // The number is used up before the status is checked, so a request that throws still moves the
  // page on to the next one.
  auto reply = postEvents(client, page, page.nextSeq++, events);
  if (reply.status != 200) {
    throw std::runtime_error("events " + events + " answered " + std::to_string(reply.status) +
                             ": " + reply.body);
  }
  // As a browser does: a new key in the answer is what the page's requests carry from now on.
  page.cookie = keepCookies(page.cookie, reply.setCookies);
  return ui::Json::parse(reply.body);
}

NetdiskServer::SignInAnswer NetdiskServer::trySignIn(HttpClient& client, NetdiskPage& page,
                                                     const std::string& user,
                                                     const std::string& password) {
  // This click goes to the main form's lbLogin. The dialog in the answer has a lbLogin of its own,
  // so the ids for the second request must come from that answer and not from the page.
  auto dialog = post(client, page, "[" + event("click", page.id("lbLogin")) + "]");
  auto form = componentId(dialog, "frmLogin");
  auto text = [](const std::string& value) { return ",\"text\":" + ui::Json(value).dump(); };
  // One request holds all three events, the texts before the click, so that the click finds them
  // filled in.
  return {post(client, page,
               "[" + event("change", componentId(dialog, "edUser"), text(user)) + "," +
                   event("change", componentId(dialog, "edPSW"), text(password)) + "," +
                   event("click", componentId(dialog, "lbLogin")) + "]"),
          form};
}

ui::Json NetdiskServer::signIn(HttpClient& client, NetdiskPage& page, const std::string& user,
                               const std::string& password) {
  auto [answer, form] = trySignIn(client, page, user, password);
  // A 200 answer does not show success: the sign-in counts as done when the ops remove the very
  // dialog that trySignIn opened.
  for (const auto& op : answer["ops"]) {
    if (op["op"] == "remove" && op["id"] == form) return answer;
  }
  throw std::runtime_error("signing in as " + user + " left the dialog open: " + answer.dump());
}

std::string NetdiskServer::put(HttpClient& client, const NetdiskPage& page,
                               const std::string& fileName, const std::string& body) {
  // The upload is no event, so it takes no sequence number and leaves the page as it was.
  auto reply = client.request(
      bhttp::verb::put, "/upload?sid=" + page.sid + "&id=" + std::to_string(page.id("upFile")),
      body, {{"Cookie", page.cookie}, {"X-File-Name", http::percentEncodeAttribute(fileName)}});
  if (reply.status != 200) {
    throw std::runtime_error("the upload of " + fileName + " answered " +
                             std::to_string(reply.status) + ": " + reply.body);
  }
  return ui::Json::parse(reply.body).at("token");
}

ui::Json NetdiskServer::completeUpload(HttpClient& client, NetdiskPage& page,
                                       const std::string& token) {
  // Appended rather than "[" + event(...): GCC 12 warns of an overlap (-Wrestrict) that is not.
  std::string events = "[";
  events += event("uploaded", page.id("upFile"), ",\"token\":" + ui::Json(token).dump());
  events += ']';
  return post(client, page, events);
}

ui::Json NetdiskServer::upload(HttpClient& client, NetdiskPage& page, const std::string& fileName,
                               const std::string& body) {
  return completeUpload(client, page, put(client, page, fileName, body));
}

// Pastes extra in unescaped before the closing brace, so callers build its values with Json's
// dump. Type change, id 12 and extra ,"text":"bob" give {"t":"change","id":12,"text":"bob"}.
std::string event(const std::string& type, std::uint32_t id, const std::string& extra) {
  return "{\"t\":\"" + type + "\",\"id\":" + std::to_string(id) + extra + "}";
}

}  // namespace testing_support
