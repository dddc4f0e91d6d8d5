/*
 * Plays the browser runtime's part against one Session in the same process. An action looks its
 * component up by name, builds an event and passes it to send(), which dispatches it, sees awaited
 * work through in settle() and lets absorb() take in the answer. Forms that an answer brings up
 * are activated by a further send(), so one call may cover several requests. Once an answer
 * carries a page, the session counts as ended and send() and act() throw. The Wakes counter is the
 * one part meant for other threads, hence its mutex.
 */
#include "TestDriver.h"

#include "Random.h"
#include "ui/Form.h"
#include "ui/controls/Timer.h"
#include "ui/protocol/Protocol.h"

#include <functional>
#include <stdexcept>
#include <utility>

namespace ui {

namespace {

// Walks the whole tree and does not stop at a match, so that find() can tell a unique name from an
// ambiguous one. An empty `form` matches whatever the owner.
void collect(Component& c, std::string_view form, std::string_view name,
             std::vector<Component*>& found) {
  bool ownerMatches = form.empty() || c.owner().name() == form;
  if (c.name() == name && ownerMatches) found.push_back(&c);
  for (Component* child : c.children()) collect(*child, form, name, found);
}

Event eventFor(std::string_view type, const Component& c) {
  Event e;
  e.type = type;
  e.id = c.id();
  return e;
}

bool isOp(const Json& op, std::string_view name) {
  return op[field::kOp] == name;
}

// The first test guards the second: the tree is looked at only in a create operation.
bool createsForm(const Json& op) {
  return isOp(op, op::kCreate) && op[field::kTree][field::kType] == type::kForm;
}

}  // namespace

TestDriver::TestDriver(const Application& app, int windowWidth, int windowHeight,
                       std::string clientAddress, TestBrowser* browser)
    : browser_(browser), session_(std::make_unique<Session>(app)) {
  session_->setClientAddress(std::move(clientAddress));
  // Both hosts are set before start(), which may run handlers that await or ask about the browser.
  session_->setAwaitHost(*this);
  session_->setBrowserHost(*this);
  Answer answer = session_->start();
  Event resize;
  resize.type = event::kResize;
  resize.width = windowWidth;
  resize.height = windowHeight;
  // The resize goes first, then one activation for each form created, all in one request: a start
  // that creates two forms sends three events.
  std::vector<Event> first{resize};
  for (const Json& op : answer.ops) {
    if (createsForm(op)) {
      Event activate;
      activate.type = event::kActivate;
      activate.id = op[field::kTree][field::kId].get<std::uint32_t>();
      first.push_back(activate);
    }
  }
  lastOps_ = answer.ops;
  send(std::move(first));
}

TestDriver::~TestDriver() = default;

// Splits at the first dot: "frmLogin.edUser" looks for "edUser" owned by "frmLogin", while "lbOut"
// has no form part and is looked for under every form.
Component& TestDriver::find(std::string_view path) const {
  auto dot = path.find('.');
  std::string_view form = dot == std::string_view::npos ? std::string_view{} : path.substr(0, dot);
  std::string_view name = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::vector<Component*> found;
  for (Form* f : session_->forms()) collect(*f, form, name, found);
  if (found.empty()) throw std::logic_error("no live component named " + std::string(path));
  if (found.size() > 1) throw std::logic_error(std::string(path) + " names several components");
  return *found.front();
}

// An ambiguous name gives false too, since find() throws the same type for it.
bool TestDriver::exists(std::string_view path) const {
  try {
    find(path);
    return true;
  } catch (const std::logic_error&) {
    return false;
  }
}

bool TestDriver::reachable(std::string_view path) const {
  return find(path).reachable();
}

Component& TestDriver::reachableOrThrow(std::string_view path) {
  Component& c = find(path);
  if (!c.reachable()) throw std::logic_error(std::string(path) + " is hidden or disabled");
  return c;
}

void TestDriver::click(std::string_view path) {
  send({eventFor(event::kClick, reachableOrThrow(path))});
}

void TestDriver::dblClick(std::string_view path, std::int64_t row) {
  Event e = eventFor(event::kDblClick, reachableOrThrow(path));
  e.row = row;
  send({e});
}

void TestDriver::clickCell(std::string_view gridPath, std::int64_t row, std::string_view field) {
  Event e = eventFor(event::kCell, reachableOrThrow(gridPath));
  e.row = row;
  e.text = field;
  send({e});
}

void TestDriver::type(std::string_view editPath, std::string_view text) {
  Event e = eventFor(event::kChange, reachableOrThrow(editPath));
  e.text = text;
  send({e});
}

void TestDriver::closeDialog(std::string_view formPath) {
  send({eventFor(event::kClose, get<Form>(formPath))});
}

bool TestDriver::tick(std::string_view timerPath) {
  auto& timer = get<Timer>(timerPath);
  if (!timer.enabled()) return false;
  send({eventFor(event::kTimer, timer)});
  return true;
}

void TestDriver::answer(ModalResult result) {
  const auto& open = session_->questions();
  if (open.empty()) throw std::logic_error("no question box is open");
  Event e = eventFor(event::kAnswer, *open.back());
  // Every result other than Yes is sent as No.
  e.text = result == ModalResult::Yes ? button::kYes : button::kNo;
  send({e});
}

void TestDriver::upload(std::string_view uploaderPath, const std::filesystem::path& source,
                        std::string clientName) {
  Component& uploader = get<FileUpload>(uploaderPath);
  // The session gets a copy under a random name in its own cache folder, so the test's source file
  // stays whatever the handler does with the upload. The event then carries only the token that
  // addUpload() returned.
  auto target = session_->cacheFolder() / randomHex(16);
  std::filesystem::copy_file(source, target);
  auto size = std::filesystem::file_size(target);
  std::string token = session_->addUpload(uploader.id(), {std::move(clientName), target, size});
  Event e = eventFor(event::kUploaded, uploader);
  e.text = token;
  send({e});
}

void TestDriver::resize(int width, int height) {
  Event e;
  e.type = event::kResize;
  e.width = width;
  e.height = height;
  send({e});
}

void TestDriver::send(std::vector<Event> events) {
  if (page_) throw std::logic_error("the session has ended");
  // A copy, because the dispatch may change the identity. The comparison waits until absorb() has
  // returned, as a handler that awaits may sign in only after it is resumed.
  const std::string signedInBefore = session_->identity().get();
  absorb(session_->dispatch(events));
  if (session_->identity().get() != signedInBefore) moveBrowser();
}

void TestDriver::act(const std::function<void()>& action) {
  if (page_) throw std::logic_error("the session has ended");
  const std::string signedInBefore = session_->identity().get();
  absorb(session_->perform(action));
  if (session_->identity().get() != signedInBefore) moveBrowser();
}

std::vector<std::string> TestDriver::browserSignedInAs() const {
  return browser_ ? browser_->history.namesOf(browser_->key) : std::vector<std::string>{};
}

void TestDriver::moveBrowser() {
  if (!browser_) return;
  const BrowserKey fresh{randomHex128()};
  // The history is told while browser_->key still holds the old key; replacing it first would lose
  // the link between the two.
  browser_->history.moved(browser_->key, fresh, session_->identity().get());
  browser_->key = fresh;
}

std::vector<std::string> TestDriver::questions() const {
  std::vector<std::string> out;
  for (const auto& q : session_->questions()) out.push_back(q->message());
  return out;
}

Session::Done TestDriver::makeDone() {
  // Captures the shared counter and not the driver, so work that reports late still finds a live
  // mutex after the driver is gone. It counts instead of setting a flag, so two reports before a
  // wait give two resumes.
  return [wakes = wakes_] {
    std::lock_guard lock(wakes->mutex);
    ++wakes->pending;
    wakes->changed.notify_all();
  };
}

void TestDriver::after(std::chrono::milliseconds delay, Session::Done done) {
  // Reporting done at once makes settle() go on without waiting: an awaited delay of 5 s adds 5000
  // ms to delays_ and costs the test no time.
  delays_.push_back(delay);
  done();
}

// Sees a request through its awaits. Awaited work that never reports is a fault of the code
// under test; the limit only keeps such a test from hanging.
Answer TestDriver::settle(std::optional<Answer> answer) {
  while (!answer) {
    {
      std::unique_lock lock(wakes_->mutex);
      if (!wakes_->changed.wait_for(lock, std::chrono::minutes(1),
                                    [&] { return wakes_->pending > 0; })) {
        throw std::logic_error("awaited work never reported that it was done");
      }
      // Uses up one report for the one resume() below. The lock ends with this block, because a
      // resumed handler that awaits a delay gets to after(), which locks the same mutex through
      // done().
      --wakes_->pending;
    }
    // Emptied before it is called, so it runs once and may itself set a successor.
    if (auto meanwhile = std::exchange(meanwhile_, {})) meanwhile();
    answer = session_->resume();
  }
  return std::move(*answer);
}

// Takes in an answer as the runtime does; forms that appeared get their activation event.
void TestDriver::absorb(std::optional<Answer> pending) {
  const Answer answer = settle(std::move(pending));
  if (answer.page) {
    page_ = answer.page;
    return;
  }
  lastOps_ = answer.ops;
  std::vector<Event> activations;
  for (const Json& op : answer.ops) {
    if (isOp(op, op::kError)) errors_.push_back(op[field::kMessage].get<std::string>());
    bool created = createsForm(op);
    // A set operation that leaves visibility alone counts as not shown, and the cast keeps out
    // components that are not forms.
    bool shown = isOp(op, op::kSet) && op[field::kProps].value(prop::kVisible, false) &&
                 dynamic_cast<Form*>(session_->find(op[field::kId].get<std::uint32_t>()));
    if (created || shown) {
      Event e;
      e.type = event::kActivate;
      e.id = (created ? op[field::kTree][field::kId] : op[field::kId]).get<std::uint32_t>();
      activations.push_back(e);
    }
  }
  // An activation handler may show further forms, so this recurses until an answer shows none.
  // lastOps_ then holds the operations of the innermost answer.
  if (!activations.empty()) send(std::move(activations));
}

}  // namespace ui
