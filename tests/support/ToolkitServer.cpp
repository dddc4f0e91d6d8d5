/*
 * Runs the test application behind a real web server and plays the browser's part against it.
 * loadPage() gets the page, cuts the boot JSON out of it and keeps the session id and cookies in
 * an OpenPage; postEvents() sends them back with each batch of events. componentId() and
 * captionSet() read the JSON in between: the first turns a component's name into its id, the
 * second finds the caption an answer gave that id.
 */
#include "ToolkitServer.h"

#include "ui/session/Random.h"

#include <stdexcept>

namespace testing_support {

ToolkitServer::ToolkitServer(std::function<void(ui::Settings&)> adjust)
    : scratch_(std::filesystem::temp_directory_path() / ("nd-http-" + ui::randomHex(6))),
      cacheRoot_(scratch_ / "cache"),
      app_(std::make_unique<ToolkitTestApp>(cacheRoot_)) {
  // Runs before the options are filled, so a title changed here also reaches serverName.
  if (adjust) adjust(app_->settings());
  http::ServerOptions options;
  options.port = 0;
  options.serverName = app_->settings().title;
  options.threads = 4;
  const char* build = std::getenv("NETDISK_BUILD_DIR");
  server_ = std::make_unique<ui::WebServer>(*app_, options, toolkitAssets(build ? build : "."));
  server_->start();
}

ToolkitServer::~ToolkitServer() {
  // The server goes before the folder is deleted, since the application's cache root lies in it.
  server_.reset();
  std::filesystem::remove_all(scratch_);
}

OpenPage ToolkitServer::open(HttpClient& client, const std::string& cookie) {
  return loadPage(client, cookie);
}

HttpReply ToolkitServer::post(HttpClient& client, const OpenPage& page, std::uint64_t seq,
                              const std::string& events) {
  return postEvents(client, page, seq, events);
}

ui::Json bootData(const std::string& page) {
  const std::string open = "id=\"nd-boot\">";
  auto from = page.find(open);
  if (from == std::string::npos) throw std::runtime_error("no boot data in the page");
  from += open.size();
  return ui::Json::parse(page.substr(from, page.find("</script>", from) - from));
}

OpenPage loadPage(HttpClient& client, const std::string& cookie) {
  auto reply = cookie.empty() ? client.get("/") : client.get("/", {{"Cookie", cookie}});
  if (reply.status != 200) {
    throw std::runtime_error("GET / answered " + std::to_string(reply.status));
  }
  ui::Json boot = bootData(reply.body);
  return {boot["sid"], keepCookies(cookie, reply.setCookies), reply.body, boot["ops"]};
}

HttpReply postEvents(HttpClient& client, const OpenPage& page, std::uint64_t seq,
                     const std::string& events) {
  // `sid` and `events` are pasted in unescaped, so `events` must already be valid JSON: seq 1 with
  // an empty list ends in "seq":1,"events":[]}.
  std::string body = "{\"sid\":\"" + page.sid + "\",\"seq\":" + std::to_string(seq) +
                     ",\"events\":" + events + "}";
  return client.request(boost::beast::http::verb::post, "/events", body,
                        {{"Cookie", page.cookie}, {"Content-Type", "application/json"}});
}

namespace {

// Searches depth first, an object before its members, and returns the first id found; 0 stands for
// not found, so the loops go on past it.
std::uint32_t findIn(const ui::Json& node, const std::string& name) {
  if (node.is_object()) {
    if (node.value("name", "") == name && node.contains("id")) return node["id"];
    for (const auto& [key, value] : node.items()) {
      if (auto id = findIn(value, name)) return id;
    }
  } else if (node.is_array()) {
    for (const auto& value : node) {
      if (auto id = findIn(value, name)) return id;
    }
  }
  return 0;
}

}  // namespace

std::uint32_t componentId(const ui::Json& ops, const std::string& name) {
  auto id = findIn(ops, name);
  if (!id) throw std::runtime_error("no component named " + name);
  return id;
}

std::string captionSet(const ui::Json& answer, std::uint32_t id) {
  // An answer without ops counts as an empty list. The first match wins, and a caption set to
  // empty looks the same as none set.
  for (const auto& op : answer.value("ops", ui::Json::array())) {
    if (op["op"] == "set" && op["id"] == id && op["p"].contains("caption")) {
      return op["p"]["caption"];
    }
  }
  return {};
}

}  // namespace testing_support
