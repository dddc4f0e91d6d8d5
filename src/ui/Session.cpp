/*
 * Runs one visitor's forms: events go in, and the changes the browser must make come out as one
 * Answer. start(), dispatch(), perform() and resume() make the session current on the thread, run
 * handlers, then destroy discarded forms in finishEvent() and gather the queued changes in
 * collectAnswer(). A handler that calls await() puts the answer off until a resume() ends with
 * nothing awaited. Components enter and leave through enroll() and withdraw(), and the queues hold
 * their ids, not pointers, so one destroyed meanwhile is just not found.
 */
#include "Session.h"

#include "ErrorText.h"
#include "Grid.h"
#include "Pages.h"
#include "Protocol.h"
#include "Random.h"
#include "TaskPool.h"
#include "Timer.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <system_error>

namespace ui {

namespace {

thread_local Session* tCurrent = nullptr;

// Makes a session the current one for the duration of a call.
class CurrentSession {
 public:
  explicit CurrentSession(Session* s) : previous_(tCurrent) { tCurrent = s; }
  // Restores the earlier session rather than null, so scopes can nest.
  ~CurrentSession() { tCurrent = previous_; }
  CurrentSession(const CurrentSession&) = delete;
  CurrentSession& operator=(const CurrentSession&) = delete;

 private:
  Session* previous_;
};

bool needsReachable(const std::string& type) {
  return type == event::kClick || type == event::kDblClick || type == event::kCell ||
         type == event::kChange;
}

}  // namespace

Session::Session(const Application& app, std::chrono::sys_seconds startedAt)
    : app_(app),
      startedAt_(startedAt),
      gridRowsLeft_(Grid::kMaxRowsPerAnswer),
      gridBytesLeft_(Grid::kMaxRowBytesPerAnswer),
      cacheName_(randomHex128()) {}

// Questions and the other forms go first, the main form next, the module last, and then the cache
// folder. tearingDown_ keeps the components' destructors from queuing changes that nobody will
// collect.
Session::~Session() {
  CurrentSession scope(this);
  tearingDown_ = true;
  questions_.clear();
  discarded_.clear();
  // By index: a form's destructor may still make another.
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    if (forms_[i].second.get() != mainForm_) forms_[i].second.reset();
  }
  forms_.clear();
  module_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(cachePath(), ignored);
}

Session& Session::current() {
  if (!tCurrent) throw std::logic_error("no session is current on this thread");
  return *tCurrent;
}

// Handlers here run outside guarded(), so what they throw reaches the caller instead of becoming
// an error op.
Answer Session::start() {
  CurrentSession scope(this);
  module_ = app_.createModule(*this);
  mainForm_ = &app_.createMainForm(*this);
  mainForm_->show();
  if (awaited_) throw std::logic_error("a session's creation handlers cannot await");
  finishEvent();
  return collectAnswer();
}

std::optional<Answer> Session::dispatch(const std::vector<Event>& events) {
  CurrentSession scope(this);
  runEvents(events.begin(), events.end());
  return answerUnlessAwaiting();
}

// Runs events in order, each under guarded(), so one that throws does not stop the next. It stops
// after terminate() or at a handler that awaits: if the second of three events awaits, the third
// goes to awaited_->rest for resume().
void Session::runEvents(std::vector<Event>::const_iterator first,
                        std::vector<Event>::const_iterator last) {
  for (auto it = first; it != last && !terminated_; ++it) {
    runningEvent_ = &*it;
    guarded([&] { runEvent(*it); });
    runningEvent_ = nullptr;
    if (awaited_) {
      awaited_->rest.assign(std::next(it), last);
      return;
    }
  }
}

// No answer, and no destruction of discarded forms, while a handler awaits: its continuation may
// still use them.
std::optional<Answer> Session::answerUnlessAwaiting() {
  if (awaited_) return std::nullopt;
  finishEvent();
  return collectAnswer();
}

// False for an empty list and for a timer that has gone.
bool Session::onlyLightTicks(const std::vector<Event>& events) const {
  return !events.empty() && std::all_of(events.begin(), events.end(), [this](const Event& e) {
    const auto* timer = e.type == event::kTimer ? dynamic_cast<const Timer*>(find(e.id)) : nullptr;
    return timer && timer->light();
  });
}

std::optional<Answer> Session::perform(const std::function<void()>& action) {
  CurrentSession scope(this);
  guarded(action);
  return answerUnlessAwaiting();
}

// Starts work elsewhere and keeps `then` for resume(). One await at a time; false means `start`
// took no work, and `then` is dropped.
bool Session::await(const std::function<bool(Done)>& start, std::function<void()> then) {
  if (!awaitHost_) throw std::logic_error("nothing hosts this session's awaits");
  if (awaited_) throw std::logic_error("the request awaits already");
  // The host wakes once however often the work reports.
  auto reported = std::make_shared<std::atomic<bool>>(false);
  Done done = [reported, wake = awaitHost_->makeDone()] {
    if (!reported->exchange(true)) wake();
  };
  // Set before `start` runs, and taken back if it throws or refuses. running() is noted now
  // because runningEvent_ is cleared by the time resume() reports errors.
  awaited_ = std::make_unique<Awaited>(Awaited{std::move(then), {}, running()});
  bool started = false;
  try {
    started = start(std::move(done));
  } catch (...) {
    awaited_.reset();
    throw;
  }
  if (!started) awaited_.reset();
  return started;
}

// The worker only stores what `work` throws; the continuation rethrows it in resume(), under
// guarded(), so it is shown like a handler's own error and `then` is skipped.
bool Session::awaitOn(TaskPool& pool, std::function<void()> work, std::function<void()> then) {
  auto error = std::make_shared<std::exception_ptr>();
  return await(
      [&](Done done) {
        return pool.submit([work = std::move(work), error, done = std::move(done)] {
          try {
            work();
          } catch (...) {
            *error = std::current_exception();
          }
          done();
        });
      },
      [error, then = std::move(then)] {
        if (*error) std::rethrow_exception(*error);
        then();
      });
}

void Session::awaitDelay(std::chrono::milliseconds delay, std::function<void()> then) {
  if (!awaitHost_) throw std::logic_error("nothing hosts this session's delays");
  await(
      [&](Done done) {
        awaitHost_->after(delay, std::move(done));
        return true;
      },
      std::move(then));
}

std::vector<std::string> Session::browserSignedInAs() const {
  return browserHost_ ? browserHost_->browserSignedInAs() : std::vector<std::string>{};
}

std::optional<Answer> Session::resume() {
  if (!awaited_) throw std::logic_error("the session awaits nothing");
  CurrentSession scope(this);
  // awaited_ is emptied before `then` runs so that `then` may await again; the events still left
  // then move to the new await. resumed_ names the original event for running() meanwhile.
  Awaited awaited = std::move(*awaited_);
  awaited_.reset();
  resumed_ = awaited.where;
  guarded(awaited.then);
  resumed_.clear();
  if (awaited_) {
    awaited_->rest = std::move(awaited.rest);
    return std::nullopt;
  }
  runEvents(awaited.rest.begin(), awaited.rest.end());
  return answerUnlessAwaiting();
}

// Turns any exception into an error op; the log gets the whole text, the browser the one
// withoutFolders() returns.
void Session::guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logShownError(text, clientAddress_, running());
    queueOp({{field::kOp, op::kError},
             {field::kMessage, withoutFolders(text, settings().privateFolders)}});
  }
}

// "frmMain.btnUpload click", or the event's type alone when its component has gone; for the
// rest of a handler that awaited, the event that started it; empty for other actions.
std::string Session::running() const {
  if (!runningEvent_) return resumed_;
  const Event& event = *runningEvent_;
  const Component* found = find(event.id);
  if (!found) return event.type;
  const Component& target = *found;
  // A question box belongs to no form.
  if (dynamic_cast<const MessageBox*>(&target)) return target.name() + " " + event.type;
  const Form& owner = target.owner();
  const std::string name = static_cast<const Component*>(&owner) == &target
                               ? target.name()
                               : owner.name() + "." + target.name();
  return name + " " + event.type;
}

void Session::runEvent(const Event& event) {
  if (event.type == event::kResize) {
    if (mainForm_) static_cast<Component*>(mainForm_)->handle(event);
    return;
  }
  Component* target = find(event.id);
  if (!target) return;  // gone meanwhile (a closed dialog's late event)
  if (event.type == event::kAnswer) {
    if (auto* box = dynamic_cast<MessageBox*>(target)) answerQuestion(*box, event.text);
    return;
  }
  if (event.type == event::kUploaded) {
    auto it = std::find_if(uploads_.begin(), uploads_.end(),
                           [&](const PendingUpload& u) { return u.token == event.text; });
    auto* uploader = dynamic_cast<FileUpload*>(target);
    // The token must exist and belong to the uploader the event names; a match is erased before
    // complete(), so a token works once.
    if (!uploader || it == uploads_.end() || it->uploaderId != event.id) return;
    UploadedFile file = std::move(it->file);
    uploads_.erase(it);
    uploader->complete(file);
    return;
  }
  // Other types, such as a timer's tick, reach their target without this test.
  if (needsReachable(event.type) && !target->reachable()) return;
  target->handle(event);
}

void Session::askQuestion(Form& over, std::string html, MessageBox::Callback callback) {
  questions_.push_back(std::unique_ptr<MessageBox>(
      new MessageBox(*this, over, std::move(html), std::move(callback))));
}

void Session::answerQuestion(MessageBox& box, const std::string& button) {
  auto it = std::find_if(questions_.begin(), questions_.end(),
                         [&](const auto& q) { return q.get() == &box; });
  if (it == questions_.end()) return;
  // Callback and form are taken out first, since the erase destroys `box`. Any button but kYes
  // counts as No.
  MessageBox::Callback callback = std::move(box.callback_);
  Form& over = *box.over_;
  questions_.erase(it);  // answered once: a repeated answer finds nothing
  if (callback) callback(over, button == button::kYes ? ModalResult::Yes : ModalResult::No);
}

// Only notes the farewell page: runEvents() then skips the remaining events and collectAnswer()
// returns the page with no ops.
void Session::terminate(const std::string& message) {
  terminated_ = true;
  farewell_ = fillTemplate(settings().terminateTemplate,
                           message.empty() ? settings().terminateMessage : message);
}

std::filesystem::path Session::cacheFolder() {
  std::filesystem::path folder = cachePath();
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path Session::cachePath() const {
  return app_.settings().cacheRoot / cacheName_.text();
}

std::string Session::addUpload(std::uint32_t uploaderId, UploadedFile file) {
  std::string token = randomHex(16);
  uploads_.push_back(PendingUpload{token, uploaderId, std::move(file)});
  return token;
}

// Binary search over components_, which enroll() and withdraw() keep in id order; null for an id
// that has gone.
Component* Session::find(std::uint32_t id) const {
  auto it = std::ranges::lower_bound(components_, id, {}, &Component::id);
  return it != components_.end() && (*it)->id() == id ? *it : nullptr;
}

std::vector<Form*> Session::forms() const {
  std::vector<Form*> out;
  if (mainForm_) out.push_back(mainForm_);
  for (const auto& [type, form] : forms_) {
    if (form.get() != mainForm_) out.push_back(form.get());
  }
  return out;
}

void Session::queueOp(Json op) {
  miscOps_.push_back(std::move(op));
}

std::uint32_t Session::enroll(Component& c) {
  // Ids only grow, so appending keeps the list in id order.
  components_.push_back(&c);
  return nextId_++;
}

void Session::withdraw(Component& c) {
  auto it = std::ranges::lower_bound(components_, c.id_, {}, &Component::id);
  if (it != components_.end() && *it == &c) components_.erase(it);
  // The browser is told only of components it was sent, and not during teardown or for one that
  // inDyingTree() reports.
  if (!tearingDown_ && c.sent_ && !c.inDyingTree()) removed_.push_back(c.id_);
}

// queued_ keeps an id in dirty_ once however many properties change; collectAnswer() clears it.
void Session::markDirty(Component& c) {
  if (tearingDown_ || c.queued_) return;
  c.queued_ = true;
  dirty_.push_back(c.id_);
}

void Session::requestFlush(Component& c) {
  if (std::find(flushes_.begin(), flushes_.end(), c.id_) == flushes_.end()) {
    flushes_.push_back(c.id_);
  }
}

// Moves the form out of forms_ without destroying it, since its own handler may be running;
// finishEvent() does that.
void Session::discard(Form& f) {
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->second.get() == &f) {
      discarded_.push_back(std::move(it->second));
      forms_.erase(it);
      return;
    }
  }
}

void Session::finishEvent() {
  // Destroying a form may close others (their handlers run in destructors of nothing, but a
  // moved-in control going home marks changes), so loop until nothing is left to discard.
  while (!discarded_.empty()) {
    auto forms = std::move(discarded_);
    discarded_.clear();
    for (auto& form : forms) {
      // Questions over the form point to it through over_, so they go before it.
      std::erase_if(questions_, [&](const auto& q) { return q->over_ == form.get(); });
      form->dying_ = true;
      form.reset();
    }
  }
}

namespace {

// Whether a component not yet in the browser is created now, as the root of a subtree: a
// shown form, a question box, or a control added to something the browser has.
bool createsNow(Component& c) {
  if (c.parent()) return false;
  auto* form = dynamic_cast<Form*>(&c);
  return !form || form->visible();
}

}  // namespace

// Ops go out as creates, sets, removals, then the queued others, so an op for a component made in
// the same event comes after its creation.
Answer Session::collectAnswer() {
  Answer answer;
  if (terminated_) {
    answer.page = farewell_;
    return answer;
  }
  components_.shrink_to_fit();  // the event's controls are all made; the list lives on idle
  Json creates = Json::array(), sets = Json::array();
  for (std::uint32_t id : std::exchange(dirty_, {})) {
    Component* c = find(id);
    if (!c) continue;
    c->queued_ = false;
    if (!c->sent_) {
      // A child of an unsent parent is left out: the parent's tree will bring it. With queued_
      // cleared, a form still hidden can be queued again later.
      if (createsNow(*c) || (c->parent_ && c->parent_->sent_)) {
        creates.push_back({{field::kOp, op::kCreate}, {field::kTree, c->tree()}});
        c->markSent();
      }
    } else if (c->dirty_) {
      sets.push_back(
          {{field::kOp, op::kSet}, {field::kId, id}, {field::kProps, c->describe(c->dirty_)}});
      c->dirty_ = 0;
    }
  }
  // What a component adds now may read the store (a grid's rows past those it holds), which
  // can fail as a handler can: the visitor gets the error box and the answer goes out.
  for (std::uint32_t id : std::exchange(flushes_, {})) {
    Component* c = find(id);
    // Starts true, so a component whose beforeAnswer() throws is not retried; one that returns
    // false is kept for the next answer.
    bool flushed = true;
    if (c) guarded([&] { flushed = c->beforeAnswer(); });
    if (!flushed) flushes_.push_back(id);
  }
  // The allowance is per answer, so it is renewed only after the flushes above.
  gridRowsLeft_ = Grid::kMaxRowsPerAnswer;
  gridBytesLeft_ = Grid::kMaxRowBytesPerAnswer;
  Json& ops = answer.ops;
  for (auto& op : creates) ops.push_back(std::move(op));
  for (auto& op : sets) ops.push_back(std::move(op));
  for (std::uint32_t id : std::exchange(removed_, {}))
    ops.push_back({{field::kOp, op::kRemove}, {field::kId, id}});
  // Read after the flushes, so an error op that guarded() queued there still goes out now.
  for (auto& op : std::exchange(miscOps_, Json())) ops.push_back(std::move(op));
  return answer;
}

}  // namespace ui
