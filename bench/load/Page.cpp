/*
 * Plays the part of a browser page: it loads "/", then posts batches of JSON events and reads the
 * operations the server answers with. Opening the page comes first, because the session id and the
 * ids of the named controls come from the boot JSON inside it. Each post carries that session id,
 * the cookie and a rising sequence number. Signing in takes two posts, one that opens the login
 * dialog and one that fills it in and clicks its button.
 */
#include "Page.h"

#include <stdexcept>

namespace load {
namespace {

using Json = nlohmann::json;
constexpr std::string_view kBootStart = "<script type=\"application/json\" id=\"nd-boot\">";

// Descends through the whole tree, also below components without a name. emplace keeps the first
// id when a name occurs twice.
void walk(const Json& component, std::map<std::string, std::uint32_t>& into) {
  if (component.contains("name") && component["name"].is_string()) {
    into.emplace(component["name"].get<std::string>(), component["id"].get<std::uint32_t>());
  }
  if (component.contains("kids")) {
    for (const Json& kid : component["kids"]) walk(kid, into);
  }
}

}  // namespace

// The outer braces make a list of one event: "click" and 7 give [{"t":"click","id":7}].
Json oneEvent(const std::string& type, std::uint32_t id) {
  return Json::array({{{"t", type}, {"id", id}}});
}

Json uploadedEvent(std::uint32_t id, const std::string& token) {
  return Json::array({{{"t", "uploaded"}, {"id", id}, {"token", token}}});
}

Json firstEvents(std::uint32_t mainForm) {
  return Json::array(
      {{{"t", "resize"}, {"width", 1280}, {"height", 800}}, {{"t", "activate"}, {"id", mainForm}}});
}

Json rowsEvent(std::uint32_t grid, std::int64_t from, std::int64_t count) {
  return Json::array({{{"t", "rows"}, {"id", grid}, {"from", from}, {"count", count}}});
}

// The events are listed in the order a user causes them, with both texts before the click that
// submits them.
Json signInEvents(std::uint32_t user, const std::string& name, std::uint32_t password,
                  const std::string& secret, std::uint32_t button) {
  return Json::array({
      {{"t", "change"}, {"id", user}, {"text", name}},
      {{"t", "change"}, {"id", password}, {"text", secret}},
      {{"t", "click"}, {"id", button}},
  });
}

net::awaitable<void> Page::open(const std::string& cookie) {
  Reply reply = co_await client_.request(bhttp::verb::get, "/", {}, cookie);
  if (reply.status != 200)
    throw std::runtime_error("GET / answered " + std::to_string(reply.status));
  cookie_ = reply.setCookie.empty() ? cookie : reply.setCookie;
  // The opening tag must match kBootStart character for character; the JSON runs from there to the
  // next closing script tag.
  auto start = reply.body.find(kBootStart);
  if (start == std::string::npos) throw std::runtime_error("the page has no boot data");
  start += kBootStart.size();
  auto end = reply.body.find("</script>", start);
  Json boot = Json::parse(reply.body.substr(start, end - start));
  sid_ = boot["sid"].get<std::string>();
  learnIds(boot["ops"], ids_);
}

net::awaitable<Json> Page::post(Json events) {
  // The number goes up before sending, so a post that fails has still used its own.
  Json body = {{"sid", sid_}, {"seq", ++seq_}, {"events", std::move(events)}};
  Reply reply = co_await client_.request(bhttp::verb::post, "/events", body.dump(), cookie_);
  if (reply.status != 200) {
    throw std::runtime_error("POST /events answered " + std::to_string(reply.status) + ": " +
                             reply.body);
  }
  // Signing in and out gives the browser a new key.
  if (!reply.setCookie.empty()) cookie_ = reply.setCookie;
  co_return Json::parse(reply.body);
}

// Returns the dialog's ids in a map of their own. The name lbLogin is looked up both on the page
// and in the dialog, and in a shared map the page's id would win and the second click would go to
// the wrong control.
net::awaitable<std::map<std::string, std::uint32_t>> Page::openLogin() {
  Json opened = co_await post(oneEvent("click", id("lbLogin")));
  std::map<std::string, std::uint32_t> dialog;
  for (const Json& op : opened["ops"]) {
    if (op.value("op", "") == "create" && op["c"].value("name", "") == "frmLogin") {
      walk(op["c"], dialog);
    }
  }
  if (!dialog.count("edUser")) throw std::runtime_error("the login dialog did not open");
  co_return dialog;
}

// Success is read from the operations: the server removes frmLogin. Otherwise this returns false,
// leaving it to the caller whether that is an error. The map must come from openLogin, as a
// missing name makes at throw.
net::awaitable<bool> Page::tryPassword(const std::map<std::string, std::uint32_t>& dialog,
                                       const std::string& user, const std::string& password) {
  Json answer = co_await post(
      signInEvents(dialog.at("edUser"), user, dialog.at("edPSW"), password, dialog.at("lbLogin")));
  bool closed = false;
  for (const Json& op : answer["ops"]) {
    closed = closed || (op.value("op", "") == "remove" && op["id"] == dialog.at("frmLogin"));
  }
  co_return closed;
}

net::awaitable<void> Page::signIn(const std::string& user, const std::string& password) {
  auto dialog = co_await openLogin();
  if (!co_await tryPassword(dialog, user, password)) {
    throw std::runtime_error("signing in as " + user + " failed");
  }
}

// Knows the controls created by the boot data, not those of the login dialog. An unknown name
// throws instead of yielding an id that would address nothing.
std::uint32_t Page::id(const std::string& name) const {
  auto it = ids_.find(name);
  if (it == ids_.end()) throw std::runtime_error("the page has no control named " + name);
  return it->second;
}

Json Page::tick() const {
  return oneEvent("timer", id("tmSYS"));
}

// Looks at "create" operations alone and adds to what the map already holds; an operation without
// an "op" field counts as "" and is passed over.
void Page::learnIds(const Json& ops, std::map<std::string, std::uint32_t>& into) const {
  for (const Json& op : ops) {
    if (op.value("op", "") == "create") walk(op["c"], into);
  }
}

}  // namespace load
