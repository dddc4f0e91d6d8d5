// One browser session: its module, its forms and question boxes; it runs the events of its
// requests. What they change goes to the answer it writes (AnswerWriter), what a handler awaits
// to its awaits (Awaits), the files that arrive to its uploads (SessionUploads). A session runs one
// event at a time; it is not thread-safe and never needs to be (its runner serialises everything
// that touches it).
#pragma once

#include "AnswerWriter.h"
#include "Awaits.h"
#include "Hex128.h"
#include "Identity.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/controls/FileUpload.h"
#include "ui/controls/MessageBox.h"
#include "ui/protocol/Event.h"
#include "ui/protocol/Json.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace ui {

class TaskPool;

class Session {
 public:
  // `startedAt`: when the session's page was loaded (see startedAt()).
  explicit Session(const Application& app,
                   std::chrono::sys_seconds startedAt =
                       std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session whose event runs on this thread: a thread-local that start(), dispatch(),
  // perform() and resume() set for their duration (and the destructor, while forms go), so on
  // the worker running the session's queue, or a test driver's thread, during one of its events.
  // Elsewhere (the work of awaitOn() on another pool, an I/O thread, a timer of the host) there is
  // none and it throws std::logic_error. Application code reaches its session module through it,
  // and may therefore build forms only inside the session's events, as form() does.
  static Session& current();

  // When the session's page was loaded, to the second: the time its first render shows. The
  // page is rendered when it is loaded and the session built when the page first speaks; both
  // render from this time, so that they agree.
  std::chrono::sys_seconds startedAt() const { return startedAt_; }
  const Settings& settings() const { return app_.settings(); }
  // The address of the client that started the session (for per-address limits).
  const std::string& clientAddress() const { return clientAddress_; }
  void setClientAddress(std::string address) { clientAddress_ = std::move(address); }

  // Creates the module and the main form and shows it; the answer creates the page.
  // Throws what the application's creation handlers throw; they must not await.
  Answer start();
  // Runs the events of one request in order. An exception escaping a handler becomes the
  // error box; the events after it are dropped and the session goes on. Returns nothing while
  // a handler awaits (see await): the host then calls resume() once it is woken.
  std::optional<Answer> dispatch(const std::vector<Event>& events);
  // Whether the events are all ticks of light timers (see Timer::light), which may run on any
  // thread that holds the session.
  bool onlyLightTicks(const std::vector<Event>& events) const;
  // Runs code of the application as an event of its own (tests use it to act as a handler).
  // Returns nothing while it awaits, as dispatch() does.
  std::optional<Answer> perform(const std::function<void()>& action);

  // Awaiting (see Awaits): a handler hands the rest of its work off the session's workers and
  // the request's answer is held until that work is done. The continuation runs later on the
  // session's thread as part of the same request: the answer carries the changes of the handler
  // and of the continuation, in order, and the request's later events run after the
  // continuation. Until then the session runs nothing else; if it ends first, the continuation
  // never runs. The host's Done has it call resume() on the session's thread.
  using Done = Awaits::Done;
  using AwaitHost = Awaits::Host;
  void setAwaitHost(AwaitHost& host) { awaits_.setHost(host); }

  // Calls `start` with a Done and, unless it returns false (it took no work, as a full queue
  // does), awaits that Done, then runs `then`. Returns what `start` returned. Throws
  // std::logic_error when the session has no host or an await is already pending.
  bool await(const std::function<bool(Done)>& start, std::function<void()> then);
  // Runs `work` on `pool`, then `then` as await() does. What `work` throws is thrown on the
  // session's thread in place of running `then`, so it shows as the error box. Returns false,
  // running nothing, when the pool's queue is full.
  bool awaitOn(TaskPool& pool, std::function<void()> work, std::function<void()> then);
  // Holds the request's answer for `delay`, then runs `then` as await() does.
  void awaitDelay(std::chrono::milliseconds delay, std::function<void()> then);
  // Whether the request in hand waits on awaited work.
  bool awaiting() const { return awaits_.pending(); }
  // Goes on with the request in hand once its awaited work is done: runs the continuation and
  // the request's remaining events. Returns the request's answer, or nothing when it awaits
  // again. Throws std::logic_error when nothing is awaited.
  std::optional<Answer> resume();

  template <class M>
  M& module() const {
    return dynamic_cast<M&>(*module_);
  }
  // The session's instance of a form class, created from its design when there is none. Call it
  // inside one of the session's events only: a form's constructor may reach current().
  template <class F>
  F& form() {
    if (F* existing = existingForm<F>()) return *existing;
    auto made = std::make_unique<F>(*this);  // may make other forms: added once it is whole
    F& f = *made;
    forms_.emplace_back(std::type_index(typeid(F)), std::move(made));
    return f;
  }
  // The instance if there is one; never creates.
  template <class F>
  F* existingForm() const {
    for (const auto& [type, form] : forms_) {
      if (type == std::type_index(typeid(F))) return static_cast<F*>(form.get());
    }
    return nullptr;
  }
  Form* mainForm() const { return mainForm_; }

  // Who the session is signed in as, for the web layer's access checks; the application
  // keeps it up to date.
  Identity& identity() const { return *identity_; }
  // What the host of the session knows of the browser it belongs to.
  class BrowserHost {
   public:
    // The names the browser has been signed in as (BrowserHistory), in this session or others.
    virtual std::vector<std::string> browserSignedInAs() const = 0;

   protected:
    ~BrowserHost() = default;
  };
  void setBrowserHost(const BrowserHost& host) { browserHost_ = &host; }
  // The names the session's browser has been signed in as before, oldest first; none when the
  // host keeps no record. A name the session signs in as counts once the request that did so
  // has been answered.
  std::vector<std::string> browserSignedInAs() const;
  const std::shared_ptr<Identity>& sharedIdentity() const { return identity_; }

  // Ends the session with a message: the answer to the current request becomes the farewell
  // page (an empty message takes the settings' terminate message).
  void terminate(const std::string& message = {});
  bool terminated() const { return terminated_; }

  // Where this session's uploads are kept; created on first use, removed with the session.
  std::filesystem::path cacheFolder();
  // The same path without creating it.
  std::filesystem::path cachePath() const;
  // The folder's name beneath the settings' cache root (its text).
  const Hex128& cacheName() const { return uploads_.cacheName(); }
  // Registers a file that arrived for a file upload control; the token names it in the
  // `uploaded` event that completes it.
  std::string addUpload(std::uint32_t uploaderId, UploadedFile file) {
    return uploads_.add(uploaderId, std::move(file));
  }

  // The live component with that id, or null.
  Component* find(std::uint32_t id) const;
  // All live forms, page first.
  std::vector<Form*> forms() const;
  const std::vector<std::unique_ptr<MessageBox>>& questions() const { return questions_; }

  // The answer that the request in hand writes.
  AnswerWriter& answer() { return answer_; }
  // Operations that go to the browser after the property changes of this event.
  void queueOp(Json op) { answer_.queueOp(std::move(op)); }
  void askQuestion(Form& over, std::string html, MessageBox::Callback callback);

 private:
  friend class Component;
  friend class Form;

  std::uint32_t enroll();
  static Component* findIn(Component& root, std::uint32_t id);
  void withdraw(Component& c);
  void markDirty(Component& c);
  void discard(Form& f);
  bool tearingDown() const { return tearingDown_; }

  // Runs a handler; what escapes it becomes the error box, and a line of the log that also
  // names what was running.
  void guarded(const std::function<void()>& action);
  // The control and event whose handler runs, for the log.
  std::string running() const;
  void runEvents(std::vector<Event>::const_iterator first, std::vector<Event>::const_iterator last);
  void runEvent(const Event& event);
  std::optional<Answer> answerUnlessAwaiting();
  void answerQuestion(MessageBox& box, const std::string& button);
  void finishEvent();
  Answer collectAnswer();

  const Application& app_;
  std::chrono::sys_seconds startedAt_;
  std::unique_ptr<SessionModule> module_;
  // A session has a handful of forms at most: a list costs less than a map's nodes.
  std::vector<std::pair<std::type_index, std::unique_ptr<Form>>> forms_;
  std::vector<std::unique_ptr<Form>> discarded_;
  std::vector<std::unique_ptr<MessageBox>> questions_;
  Form* mainForm_ = nullptr;

  std::uint32_t nextId_ = 1;
  AnswerWriter answer_;
  SessionUploads uploads_;
  Awaits awaits_;
  const Event* runningEvent_ = nullptr;  // while its handler runs
  // While the rest of an awaiting handler runs: the event that started it (see running()).
  std::unique_ptr<std::string> resumed_;
  const BrowserHost* browserHost_ = nullptr;

  std::string clientAddress_;
  std::shared_ptr<Identity> identity_ = std::make_shared<Identity>();
  bool terminated_ = false;
  std::unique_ptr<std::string> farewell_;  // made by terminate()
  bool tearingDown_ = false;
};

}  // namespace ui
