/*
 * Drives a session from a test as a browser would: it turns clicks, typing, timers and uploads
 * into events and takes in the answers. Actions go through send or act, which hand the session's
 * result to absorb; absorb has settle wait out any awaits, then keeps the ops, collects errors and
 * activates forms that appeared, which sends again. Once an answer carries a page, the session
 * counts as ended and both send and act throw. Components are looked up by name among the live
 * forms at each call.
 */
#include "TestDriver.h"

#include "Form.h"
#include "Random.h"
#include "Timer.h"

#include <functional>
#include <stdexcept>
#include <utility>

namespace ui {

namespace {

// Searches depth first, the component itself before its children. An empty `form` matches whatever
// the owner is called.
void collect(Component& c, std::string_view form, std::string_view name,
             std::vector<Component*>& found) {
  bool ownerMatches = form.empty() || c.owner().name() == form;
  if (c.name() == name && ownerMatches) found.push_back(&c);
  for (Component* child : c.children()) collect(*child, form, name, found);
}

Event eventFor(std::string type, const Component& c) {
  Event e;
  e.type = std::move(type);
  e.id = c.id();
  return e;
}

}  // namespace

// Plays the opening of a page: start the session, then send one batch with the window size first
// and an activation for each form that the starting answer created. The client address and the
// await host are set before start, so that they are in place for whatever it runs.
TestDriver::TestDriver(const Application& app, int windowWidth, int windowHeight,
                       std::string clientAddress)
    : session_(std::make_unique<Session>(app, randomHex(16))) {
  session_->setClientAddress(std::move(clientAddress));
  session_->setAwaitHost(awaitHost());
  Answer answer = session_->start();
  Event resize;
  resize.type = "resize";
  resize.width = windowWidth;
  resize.height = windowHeight;
  std::vector<Event> first{resize};
  for (const Json& op : answer.ops) {
    if (op["op"] == "create" && op["c"]["type"] == "form") {
      Event activate;
      activate.type = "activate";
      activate.id = op["c"]["id"].get<std::uint32_t>();
      first.push_back(activate);
    }
  }
  lastOps_ = answer.ops;
  send(std::move(first));
}

TestDriver::~TestDriver() = default;

Component& TestDriver::find(std::string_view path) const {
  // Splits at the first dot: "Main.Ok" looks for "Ok" owned by "Main", while a plain "Ok" is
  // looked for under every form. No match and several matches both throw, so a test cannot act on
  // an arbitrary one of two namesakes.
  auto dot = path.find('.');
  std::string_view form = dot == std::string_view::npos ? std::string_view{} : path.substr(0, dot);
  std::string_view name = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::vector<Component*> found;
  for (Form* f : session_->forms()) collect(*f, form, name, found);
  if (found.empty()) throw std::logic_error("no live component named " + std::string(path));
  if (found.size() > 1) throw std::logic_error(std::string(path) + " names several components");
  return *found.front();
}

// An ambiguous name gives false as well, since find throws the same type for no match and for
// several.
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
  send({eventFor("click", reachableOrThrow(path))});
}

void TestDriver::dblClick(std::string_view path, std::int64_t row) {
  Event e = eventFor("dblclick", reachableOrThrow(path));
  e.row = row;
  send({e});
}

void TestDriver::clickCell(std::string_view gridPath, std::int64_t row, std::string_view field) {
  Event e = eventFor("cell", reachableOrThrow(gridPath));
  e.row = row;
  e.text = field;
  send({e});
}

// The event carries the whole new text, not single keystrokes: Edit::handle replaces what it held,
// and ignores the event when the field is read-only.
void TestDriver::type(std::string_view editPath, std::string_view text) {
  Event e = eventFor("change", reachableOrThrow(editPath));
  e.text = text;
  send({e});
}

void TestDriver::closeDialog(std::string_view formPath) {
  send({eventFor("close", get<Form>(formPath))});
}

bool TestDriver::tick(std::string_view timerPath) {
  auto& timer = get<Timer>(timerPath);
  // A disabled timer sends nothing, and the caller learns it from the result.
  if (!timer.enabled()) return false;
  send({eventFor("timer", timer)});
  return true;
}

void TestDriver::answer(ModalResult result) {
  const auto& open = session_->questions();
  if (open.empty()) throw std::logic_error("no question box is open");
  // Answers the last question in the list. Any result other than Yes is sent as "No".
  Event e = eventFor("answer", *open.back());
  e.text = result == ModalResult::Yes ? "Yes" : "No";
  send({e});
}

void TestDriver::upload(std::string_view uploaderPath, const std::filesystem::path& source,
                        std::string clientName) {
  Component& uploader = get<FileUpload>(uploaderPath);
  // Works on a copy under a random name, so the source file stays where it is; the name the
  // browser would have sent travels separately.
  auto target = session_->cacheFolder() / randomHex(16);
  std::filesystem::copy_file(source, target);
  auto size = std::filesystem::file_size(target);
  // Registering comes before the event, because the event names the file only by the token handed
  // out here.
  std::string token = session_->addUpload(uploader.id(), {std::move(clientName), target, size});
  Event e = eventFor("uploaded", uploader);
  e.text = token;
  send({e});
}

void TestDriver::resize(int width, int height) {
  Event e;
  e.type = "resize";
  e.width = width;
  e.height = height;
  send({e});
}

void TestDriver::send(std::vector<Event> events) {
  if (page_) throw std::logic_error("the session has ended");
  absorb(session_->dispatch(events));
}

void TestDriver::act(const std::function<void()>& action) {
  if (page_) throw std::logic_error("the session has ended");
  absorb(session_->perform(action));
}

std::vector<std::string> TestDriver::questions() const {
  std::vector<std::string> out;
  for (const auto& q : session_->questions()) out.push_back(q->message());
  return out;
}

Session::AwaitHost TestDriver::awaitHost() {
  // A Done captures wakes_ and not the driver. It counts its report under the mutex, so one that
  // comes before settle starts waiting is not lost.
  auto makeDone = [wakes = wakes_]() -> Session::Done {
    return [wakes] {
      std::lock_guard lock(wakes->mutex);
      ++wakes->pending;
      wakes->changed.notify_all();
    };
  };
  auto after = [this](std::chrono::milliseconds delay, Session::Done done) {
    // No time passes in a test: the delay is recorded for it to check and the wait is reported
    // done at once.
    delays_.push_back(delay);
    done();
  };
  return {makeDone, after};
}

// Sees a request through its awaits. Awaited work that never reports is a fault of the code
// under test; the limit only keeps such a test from hanging.
Answer TestDriver::settle(std::optional<Answer> answer) {
  while (!answer) {
    {
      // The lock ends with this block, before meanwhile and resume run. Code they run may call a
      // Done on this same thread, which locks the same mutex and would otherwise block for good.
      std::unique_lock lock(wakes_->mutex);
      if (!wakes_->changed.wait_for(lock, std::chrono::minutes(1),
                                    [&] { return wakes_->pending > 0; })) {
        throw std::logic_error("awaited work never reported that it was done");
      }
      --wakes_->pending;
    }
    // Emptied before it is called, so it runs once, at the first wake after it was set.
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
    if (op["op"] == "error") errors_.push_back(op["message"].get<std::string>());
    bool created = op["op"] == "create" && op["c"]["type"] == "form";
    // A form can also appear by becoming visible again. The cast gives null for other controls, so
    // showing a button, say, activates nothing.
    bool shown = op["op"] == "set" && op["p"].value("visible", false) &&
                 dynamic_cast<Form*>(session_->find(op["id"].get<std::uint32_t>()));
    if (created || shown) {
      Event e;
      e.type = "activate";
      e.id = (created ? op["c"]["id"] : op["id"]).get<std::uint32_t>();
      activations.push_back(e);
    }
  }
  // Sending comes back to absorb, so forms opened by an activation are activated in turn, until an
  // answer brings no new one. lastOps_ is then that of the last round.
  if (!activations.empty()) send(std::move(activations));
}

}  // namespace ui
