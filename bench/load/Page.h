// A net disk page as the browser runtime holds it: its session, its cookie, the ids of the
// controls it knows by name, and the next sequence number.
#pragma once

#include "Client.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace load {

// Events built outside coroutines: g++ 12 cannot compile nested braced lists inside them.
nlohmann::json oneEvent(const std::string& type, std::uint32_t id);
nlohmann::json uploadedEvent(std::uint32_t id, const std::string& token);
// The first request of a page, as the runtime sends it once it has rendered the page: the
// window's size and the main form's activation.
nlohmann::json firstEvents(std::uint32_t mainForm);
nlohmann::json rowsEvent(std::uint32_t grid, std::int64_t from, std::int64_t count);
nlohmann::json signInEvents(std::uint32_t user, const std::string& name, std::uint32_t password,
                            const std::string& secret, std::uint32_t button);

class Page {
 public:
  explicit Page(Client& client) : client_(client) {}

  // GET / and read the boot data; the browser cookie is reused when one is given.
  net::awaitable<void> open(const std::string& cookie = {});
  // One request of events; throws when the server does not answer 200.
  net::awaitable<nlohmann::json> post(nlohmann::json events);
  // Opens the login dialog and returns the ids of its controls by name.
  net::awaitable<std::map<std::string, std::uint32_t>> openLogin();
  // Types a name and password into the open login dialog and clicks it; true when it closed.
  net::awaitable<bool> tryPassword(const std::map<std::string, std::uint32_t>& dialog,
                                   const std::string& user, const std::string& password);
  // Signs in through the login dialog.
  net::awaitable<void> signIn(const std::string& user, const std::string& password);

  // The id of the control of that name in the main form (the first created under that name).
  std::uint32_t id(const std::string& name) const;
  const std::string& sid() const { return sid_; }
  const std::string& cookie() const { return cookie_; }
  Client& client() { return client_; }

  // A tick of the page's clock, as the runtime posts it.
  nlohmann::json tick() const;

 private:
  void learnIds(const nlohmann::json& ops, std::map<std::string, std::uint32_t>& into) const;

  Client& client_;
  std::string sid_;
  std::string cookie_;
  std::uint64_t seq_ = 0;
  std::map<std::string, std::uint32_t> ids_;
};

}  // namespace load
