/*
 * Runs a session's handlers and turns what they changed into an Answer. The entry points make the
 * session current on the calling thread, run handlers, then destroy discarded forms and collect
 * the answer, in that order. When a handler awaits, dispatch() and perform() return nothing and
 * the remaining events are kept; resume() later runs the continuation, then those events, and
 * gives the answer. Errors thrown by event handlers, actions and continuations become error boxes
 * through guarded(), while those in start() reach its caller.
 */
#include "Session.h"

#include "Pages.h"
#include "ui/ErrorText.h"
#include "ui/controls/Grid.h"
#include "ui/controls/Timer.h"
#include "ui/protocol/Protocol.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace ui {

namespace {

thread_local Session* tCurrent = nullptr;

// Makes a session the current one for the duration of a call.
class CurrentSession {
 public:
  // Remembering the previous pointer lets scopes nest: when an inner one ends, the outer session
  // is current again.
  explicit CurrentSession(Session* s) : previous_(tCurrent) { tCurrent = s; }
  ~CurrentSession() { tCurrent = previous_; }
  CurrentSession(const CurrentSession&) = delete;
  CurrentSession& operator=(const CurrentSession&) = delete;

 private:
  Session* previous_;
};

// The event types that runEvent() drops when their target cannot be reached; others go to the
// target regardless.
bool needsReachable(const std::string& type) {
  return type == event::kClick || type == event::kDblClick || type == event::kCell ||
         type == event::kChange;
}

}  // namespace

Session::Session(const Application& app, std::chrono::sys_seconds startedAt)
    : app_(app),
      startedAt_(startedAt),
      answer_(Grid::kMaxRowsPerAnswer, Grid::kMaxRowBytesPerAnswer) {}

Session::~Session() {
  CurrentSession scope(this);
  // From here withdraw() and markDirty() leave answer_ alone, as no answer will follow.
  tearingDown_ = true;
  // Boxes point to their forms without owning them, so they go while the forms still exist.
  questions_.clear();
  discarded_.clear();
  // By index: a form's destructor may still make another.
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    // Emptying the slot rather than erasing it keeps the indexes steady. The main form is skipped
    // here and outlives the others until clear() below.
    if (forms_[i].second.get() != mainForm_) forms_[i].second.reset();
  }
  forms_.clear();
  module_.reset();
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(cachePath(), ignored);
}

Session& Session::current() {
  if (!tCurrent) throw std::logic_error("no session is current on this thread");
  return *tCurrent;
}

Answer Session::start() {
  CurrentSession scope(this);
  module_ = app_.createModule(*this);
  mainForm_ = &app_.createMainForm(*this);
  mainForm_->show();
  // start() must return an answer, so it has no way to wait for a continuation as dispatch() does.
  if (awaits_.pending()) throw std::logic_error("a session's creation handlers cannot await");
  finishEvent();
  return collectAnswer();
}

std::optional<Answer> Session::dispatch(const std::vector<Event>& events) {
  CurrentSession scope(this);
  runEvents(events.begin(), events.end());
  return answerUnlessAwaiting();
}

void Session::runEvents(std::vector<Event>::const_iterator first,
                        std::vector<Event>::const_iterator last) {
  for (auto it = first; it != last && !terminated_; ++it) {
    runningEvent_ = &*it;
    guarded([&] { runEvent(*it); });
    runningEvent_ = nullptr;
    if (awaits_.pending()) {
      // If the second of four events awaits, the third and fourth are kept here for resume(). An
      // event whose handler throws does not stop those after it.
      awaits_.keepRest({std::next(it), last});
      return;
    }
  }
}

std::optional<Answer> Session::answerUnlessAwaiting() {
  // finishEvent() is put off as well, so forms discarded before the await stay alive until the
  // continuation has run.
  if (awaits_.pending()) return std::nullopt;
  finishEvent();
  return collectAnswer();
}

bool Session::onlyLightTicks(const std::vector<Event>& events) const {
  // all_of is true of an empty list, which must not count as light ticks.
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

bool Session::await(const std::function<bool(Done)>& start, std::function<void()> then) {
  return awaits_.await(start, std::move(then), running());
}

bool Session::awaitOn(TaskPool& pool, std::function<void()> work, std::function<void()> then) {
  return awaits_.awaitOn(pool, std::move(work), std::move(then), running());
}

void Session::awaitDelay(std::chrono::milliseconds delay, std::function<void()> then) {
  awaits_.awaitDelay(delay, std::move(then), running());
}

std::vector<std::string> Session::browserSignedInAs() const {
  return browserHost_ ? browserHost_->browserSignedInAs() : std::vector<std::string>{};
}

std::optional<Answer> Session::resume() {
  Awaits::Continuation awaited = awaits_.take();
  CurrentSession scope(this);
  // No event is running now, so this text is what running() reports, both in the error log and to
  // a continuation that awaits again.
  resumed_ = std::make_unique<std::string>(std::move(awaited.where));
  guarded(awaited.then);
  resumed_.reset();
  if (awaits_.pending()) {
    // The continuation awaited again: the events kept the first time go back to wait for the next
    // resume().
    awaits_.keepRest(std::move(awaited.rest));
    return std::nullopt;
  }
  // The events live in the local `awaited`, so the iterators hold even if one of them awaits and
  // keepRest() stores a new remainder.
  runEvents(awaited.rest.begin(), awaited.rest.end());
  return answerUnlessAwaiting();
}

void Session::guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    // The log gets the full text, the visitor one with the private folders cut out. running()
    // still names the event, because runEvents() clears it only after this returns.
    logShownError(text, clientAddress_, running());
    queueOp({{field::kOp, op::kError},
             {field::kMessage, withoutFolders(text, settings().privateFolders)}});
  }
}

// "frmMain.btnUpload click", or the event's type alone when its component has gone; for the
// rest of a handler that awaited, the event that started it; empty for other actions.
std::string Session::running() const {
  if (!runningEvent_) return resumed_ ? *resumed_ : std::string();
  const Event& event = *runningEvent_;
  const Component* found = find(event.id);
  if (!found) return event.type;
  const Component& target = *found;
  // A question box belongs to no form.
  if (dynamic_cast<const MessageBox*>(&target)) return target.name() + " " + event.type;
  const Form& owner = target.owner();
  // An event on the form itself gives the form's name once, not "frmMain.frmMain".
  const std::string name = static_cast<const Component*>(&owner) == &target
                               ? target.name()
                               : owner.name() + "." + target.name();
  return name + " " + event.type;
}

void Session::runEvent(const Event& event) {
  // A resize goes to the main form whatever id it carries.
  if (event.type == event::kResize) {
    if (mainForm_) static_cast<Component*>(mainForm_)->handle(event);
    return;
  }
  Component* target = find(event.id);
  if (!target) return;  // gone meanwhile (a closed dialog's late event)
  if (event.type == event::kAnswer) {
    // The id comes with the event and may name another kind of component; the cast then gives null
    // and the event is ignored.
    if (auto* box = dynamic_cast<MessageBox*>(target)) answerQuestion(*box, event.text);
    return;
  }
  if (event.type == event::kUploaded) {
    if (auto* uploader = dynamic_cast<FileUpload*>(target))
      uploads_.complete(*uploader, event.text);
    return;
  }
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
  // The callback and the form are taken out first, since erasing destroys the box. The callback
  // runs last, when it can ask a new question without disturbing the iterator.
  MessageBox::Callback callback = std::move(box.callback_);
  Form& over = *box.over_;
  questions_.erase(it);  // answered once: a repeated answer finds nothing
  if (callback) callback(over, button == button::kYes ? ModalResult::Yes : ModalResult::No);
}

void Session::terminate(const std::string& message) {
  // runEvents() stops before the next event, and collectAnswer() sends the farewell page in place
  // of the changes. It dereferences farewell_ whenever terminated_ is set, so the two belong
  // together.
  terminated_ = true;
  farewell_ = std::make_unique<std::string>(fillTemplate(
      settings().terminateTemplate, message.empty() ? settings().terminateMessage : message));
}

std::filesystem::path Session::cacheFolder() {
  std::filesystem::path folder = cachePath();
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path Session::cachePath() const {
  return app_.settings().cacheRoot / uploads_.cacheName().text();
}

// Through the trees of the forms and boxes: an event names one component, and a session's few
// dozen are walked in less time than a list of them would cost every idle session to keep.
Component* Session::find(std::uint32_t id) const {
  for (const auto& [type, form] : forms_) {
    if (Component* found = findIn(*form, id)) return found;
  }
  // Discarded forms can still be found until finishEvent() destroys them.
  for (const auto& form : discarded_) {
    if (Component* found = findIn(*form, id)) return found;
  }
  for (const auto& box : questions_) {
    if (Component* found = findIn(*box, id)) return found;
  }
  return nullptr;
}

Component* Session::findIn(Component& root, std::uint32_t id) {
  if (root.id_ == id) return &root;
  for (Component* child = root.firstChild_; child; child = child->nextSibling_) {
    if (Component* found = findIn(*child, id)) return found;
  }
  return nullptr;
}

std::vector<Form*> Session::forms() const {
  std::vector<Form*> out;
  if (mainForm_) out.push_back(mainForm_);
  for (const auto& [type, form] : forms_) {
    if (form.get() != mainForm_) out.push_back(form.get());
  }
  return out;
}

std::uint32_t Session::enroll() {
  return nextId_++;
}

void Session::withdraw(Component& c) {
  // A removal is reported only for a component with sent_ set and outside a dying tree.
  if (!tearingDown_ && c.sent_ && !c.inDyingTree()) answer_.removed(c.id_);
}

void Session::markDirty(Component& c) {
  if (!tearingDown_) answer_.markDirty(c);
}

void Session::discard(Form& f) {
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->second.get() == &f) {
      // Ownership moves instead of ending here, so a handler may discard the very form it runs in;
      // finishEvent() destroys it after the handlers have returned.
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
    // The batch is moved to a local, so a form discarded by one of these destructors lands in
    // discarded_ for the next round instead of changing the list being walked.
    auto forms = std::move(discarded_);
    discarded_.clear();
    for (auto& form : forms) {
      // Questions asked over this form go first, as their over_ would otherwise point to a
      // destroyed form.
      std::erase_if(questions_, [&](const auto& q) { return q->over_ == form.get(); });
      form->dying_ = true;
      form.reset();
    }
  }
}

// What a component adds now may read the store (a grid's rows past those it holds), which can
// fail as a handler can: the visitor gets the error box and the answer goes out.
Answer Session::collectAnswer() {
  if (terminated_) {
    Answer farewell;
    farewell.page = *farewell_;
    return farewell;
  }
  return answer_.write(*this, [this](Component& c) {
    // Stays true when beforeAnswer() throws, so a failing component counts as flushed.
    bool flushed = true;
    guarded([&] { flushed = c.beforeAnswer(answer_); });
    return flushed;
  });
}

}  // namespace ui
