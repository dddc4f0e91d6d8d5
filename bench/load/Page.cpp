#include "Page.h"

#include <algorithm>
#include <stdexcept>

namespace load {
namespace {

using Json = nlohmann::json;
constexpr std::string_view kBootStart = "<script type=\"application/json\" id=\"nd-boot\">";

void walk(const Json& component, std::map<std::string, std::uint32_t>& into) {
  if (component.contains("name") && component["name"].is_string()) {
    into.emplace(component["name"].get<std::string>(), component["id"].get<std::uint32_t>());
  }
  if (component.contains("kids")) {
    for (const Json& kid : component["kids"]) walk(kid, into);
  }
}

}  // namespace

Json oneEvent(const std::string& type, std::uint32_t id) {
  return Json::array({{{"t", type}, {"id", id}}});
}

Json uploadedEvent(std::uint32_t id, const std::string& token) {
  return Json::array({{{"t", "uploaded"}, {"id", id}, {"token", token}}});
}

Json rowsEvent(std::uint32_t grid, std::int64_t from, std::int64_t count) {
  return Json::array({{{"t", "rows"}, {"id", grid}, {"from", from}, {"count", count}}});
}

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
  keepCookies(cookie);
  keepCookies(reply.setCookies);
  auto start = reply.body.find(kBootStart);
  if (start == std::string::npos) throw std::runtime_error("the page has no boot data");
  start += kBootStart.size();
  auto end = reply.body.find("</script>", start);
  Json boot = Json::parse(reply.body.substr(start, end - start));
  sid_ = boot["sid"].get<std::string>();
  learnIds(boot["ops"], ids_);
}

net::awaitable<Json> Page::post(Json events) {
  Json body = {{"sid", sid_}, {"seq", ++seq_}, {"events", std::move(events)}};
  Reply reply = co_await client_.request(bhttp::verb::post, "/events", body.dump(), cookie_);
  if (reply.status != 200) {
    throw std::runtime_error("POST /events answered " + std::to_string(reply.status) + ": " +
                             reply.body);
  }
  // Signing in and out gives the browser a new key.
  keepCookies(reply.setCookies);
  Json answer = Json::parse(reply.body);
  // A session the server does not know (or has ended) is answered with a page, not changes.
  if (answer.contains("page"))
    throw std::runtime_error("the server answered with a page: it does not know the session");
  co_return answer;
}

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

std::uint32_t Page::id(const std::string& name) const {
  auto it = ids_.find(name);
  if (it == ids_.end()) throw std::runtime_error("the page has no control named " + name);
  return it->second;
}

Json Page::tick() const {
  return oneEvent("timer", id("tmSYS"));
}

void Page::keepCookies(const std::string& pairs) {
  for (std::size_t at = 0; at < pairs.size();) {
    std::size_t end = std::min(pairs.find("; ", at), pairs.size());
    std::string pair = pairs.substr(at, end - at);
    std::size_t equals = pair.find('=');
    if (equals != std::string::npos) jar_[pair.substr(0, equals)] = pair.substr(equals + 1);
    at = end + 2;
  }
  cookie_.clear();
  for (const auto& [name, value] : jar_) {
    if (!cookie_.empty()) cookie_ += "; ";
    cookie_ += name + "=" + value;
  }
}

// The area of a browser window of 1280 by 720 pixels, as the runtime measures the page in it.
Json Page::firstEvents() const {
  return Json::array({{{"t", "resize"}, {"width", 1280}, {"height", 720}},
                      {{"t", "activate"}, {"id", id("frmMain")}}});
}

void Page::learnIds(const Json& ops, std::map<std::string, std::uint32_t>& into) const {
  for (const Json& op : ops) {
    if (op.value("op", "") == "create") walk(op["c"], into);
  }
}

}  // namespace load
