// Drives one session without HTTP, the way the browser runtime does: it starts the session,
// sends the events a visitor's actions cause, and answers each form's appearance with its
// activation event. Tests read the forms' state straight from the components.
//
// A request whose handler awaits (Session::await) is finished before the call returns: the driver
// waits for the awaited work (another pool's threads run it), and does not wait out awaited
// delays but notes them, so tests stay synchronous and quick.
#pragma once

#include "BrowserHistory.h"
#include "Session.h"
#include "ui/Component.h"
#include "ui/controls/MessageBox.h"
#include "ui/protocol/Event.h"
#include "ui/protocol/Json.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A browser whose pages test drivers open: its key, moved to a fresh one whenever one of its
// sessions changes whom it is signed in as (as SessionRunner moves it), and the record of
// whom it has been signed in as. The drivers of one browser share it; it outlives them.
struct TestBrowser {
  BrowserHistory& history;
  BrowserKey key;
};

class TestDriver : private Session::AwaitHost, private Session::BrowserHost {
 public:
  // Starts a session of the application for a client at `clientAddress` and lets its page appear.
  // Without a browser the session has no record of its browser.
  explicit TestDriver(const Application& app, int windowWidth = 1280, int windowHeight = 800,
                      std::string clientAddress = "127.0.0.1", TestBrowser* browser = nullptr);
  ~TestDriver();

  Session& session() { return *session_; }

  // A live component by name: "lbOut", or "frmLogin.edUser" for the member of one form.
  // Throws when there is none, or when an unqualified name is not unique.
  Component& find(std::string_view path) const;
  template <class C>
  C& get(std::string_view path) const {
    auto* c = dynamic_cast<C*>(&find(path));
    if (!c) throw std::logic_error(std::string(path) + " is not of the type asked for");
    return *c;
  }
  bool exists(std::string_view path) const;
  // Whether the visitor could click it: it and its parents shown and enabled.
  bool reachable(std::string_view path) const;

  // The visitor's actions. Each throws when the control is out of the visitor's reach.
  void click(std::string_view path);
  void dblClick(std::string_view path, std::int64_t row = -1);
  void clickCell(std::string_view gridPath, std::int64_t row, std::string_view field);
  void type(std::string_view editPath, std::string_view text);
  void closeDialog(std::string_view formPath);
  // A tick of a timer; returns false (and sends nothing) when the timer is not running.
  bool tick(std::string_view timerPath);
  // Answers the newest open question box; throws when none is open.
  void answer(ModalResult result);
  // Sends a file through an upload control as the upload dialog would.
  void upload(std::string_view uploaderPath, const std::filesystem::path& source,
              std::string clientName);
  void resize(int width, int height);
  // Sends one request of raw events.
  void send(std::vector<Event> events);
  // Runs code inside the session, as a handler would run (the session is the current one).
  void act(const std::function<void()>& action);
  // Runs `meanwhile` once, when a request next waits on awaited work, before the request goes
  // on: what other sessions do while one awaits.
  void whileAwaiting(std::function<void()> meanwhile) { meanwhile_ = std::move(meanwhile); }
  // The delays that awaits asked for, oldest first.
  const std::vector<std::chrono::milliseconds>& delays() const { return delays_; }

  // The open question boxes, oldest first, by message.
  std::vector<std::string> questions() const;
  // The error boxes shown so far, oldest first.
  const std::vector<std::string>& errors() const { return errors_; }
  // The page that replaced the application (the farewell page), once the session ended.
  const std::optional<std::string>& page() const { return page_; }
  // The operations of the last answer.
  const Json& lastOps() const { return lastOps_; }

 private:
  void absorb(std::optional<Answer> answer);
  Answer settle(std::optional<Answer> answer);
  Session::Done makeDone() override;
  void after(std::chrono::milliseconds delay, Session::Done done) override;
  std::vector<std::string> browserSignedInAs() const override;
  // After a request that changed whom the session is signed in as.
  void moveBrowser();
  Component& reachableOrThrow(std::string_view path);

  // Set from the threads that finish awaited work.
  struct Wakes {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned pending = 0;
  };
  std::shared_ptr<Wakes> wakes_ = std::make_shared<Wakes>();
  std::function<void()> meanwhile_;
  std::vector<std::chrono::milliseconds> delays_;
  TestBrowser* browser_;
  std::unique_ptr<Session> session_;
  std::vector<std::string> errors_;
  std::optional<std::string> page_;
  Json lastOps_ = Json::array();
};

}  // namespace ui
