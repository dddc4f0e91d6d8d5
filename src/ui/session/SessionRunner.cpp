#include "SessionRunner.h"

#include "Pages.h"
#include "Random.h"
#include "ui/ErrorText.h"
#include "ui/protocol/Protocol.h"

#include "base/Log.h"

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

#include <algorithm>

namespace ui {

namespace {

std::int64_t nowTicks() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::string errorJson(const std::string& message) {
  return toJsonText({{field::kError, message}});
}

// {"ops":[...],"seq":N}, the text of that object, written without a copy of the operations.
std::string opsReply(std::uint64_t seq, const Json& ops) {
  const std::string opsText = toJsonText(ops);
  const std::string seqText = std::to_string(seq);
  // Built at its exact size: the reply is kept while the session idles.
  std::string reply;
  reply.reserve(opsText.size() + seqText.size() + field::kOps.size() + field::kSeq.size() + 9);
  reply += "{\"";
  reply += field::kOps;
  reply += "\":";
  reply += opsText;
  reply += ",\"";
  reply += field::kSeq;
  reply += "\":";
  reply += seqText;
  reply += '}';
  return reply;
}

}  // namespace

SessionRunner::SessionRunner(const Application& app, const SessionId& id,
                             const BrowserKey& browserKey, std::string clientAddress,
                             boost::asio::any_io_executor workers,
                             std::chrono::sys_seconds startedAt)
    : app_(app),
      id_(id),
      clientAddress_(std::move(clientAddress)),
      workers_(std::move(workers)),
      session_(std::make_unique<Session>(app, startedAt)),
      cacheName_(session_->cacheName()),
      identity_(session_->sharedIdentity()),
      lastActivity_(nowTicks()),
      keys_(browserKey) {
  session_->setClientAddress(clientAddress_);
  session_->setBrowserHost(*this);
}

SessionRunner::~SessionRunner() = default;

BrowserKey SessionRunner::newBrowserKey() {
  return BrowserKey{randomHex128()};
}

bool SessionRunner::acceptsKey(const BrowserKey& key) {
  const BrowserKeyState::Accepted accepted = keys_.accept(key);
  if (accepted.dropped && owner_) owner_->browserKeysLeft(*this, {&*accepted.dropped, 1});
  return accepted.accepted;
}

// A fresh key only: one that anyone may have known before would let them reach whom the
// session is now signed in as.
BrowserKey SessionRunner::moveToFreshKey() {
  const BrowserKey fresh = newBrowserKey();
  const BrowserKeyState::Held before = keys_.rotate(fresh);
  if (owner_) {
    std::vector<BrowserKey> left{before.key};
    if (before.successor) left.push_back(*before.successor);
    owner_->browserKeysLeft(*this, left);
    owner_->browserKeyChanged(*this, before.key, fresh);
  }
  return fresh;
}

std::vector<std::string> SessionRunner::browserSignedInAs() const {
  if (!owner_) return {};
  return owner_->browserSignedInAs(keys_.key());
}

std::filesystem::path SessionRunner::cachePath() const {
  return app_.settings().cacheRoot / cacheName_.text();
}

std::chrono::steady_clock::time_point SessionRunner::lastActivity() const {
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(lastActivity_.load()));
}

void SessionRunner::touch() {
  lastActivity_ = nowTicks();
}

void SessionRunner::assertRunning() const {
  running_.assertHeld();
}

template <class Task>
struct SessionRunner::QueuedTask final : Queued {
  explicit QueuedTask(Task t) : task(std::move(t)) {}
  void run() override { task(); }
  Task task;
};

class SessionRunner::Drain {
 public:
  explicit Drain(std::shared_ptr<SessionRunner> runner) : runner_(std::move(runner)) {}
  Drain(Drain&&) noexcept = default;
  Drain& operator=(Drain&&) = delete;
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  ~Drain() {
    if (runner_) runner_->dropQueued();
  }
  void operator()() { std::exchange(runner_, nullptr)->drain(); }

 private:
  std::shared_ptr<SessionRunner> runner_;
};

template <class Task>
void SessionRunner::schedule(Task task) {
  auto* queued = new QueuedTask<Task>(std::move(task));
  bool post = false;
  {
    const base::MutexLock lock(queueLock_);
    (lastQueued_ ? lastQueued_->next : firstQueued_) = queued;
    lastQueued_ = queued;
    post = !std::exchange(draining_, true);
  }
  if (post) boost::asio::post(workers_, Drain(shared_from_this()));
}

// Each task begins with assertRunning(): the analysis does not see the lock taken here. The
// tasks queued at the start run here; those queued meanwhile go to the workers again, so that
// a busy session leaves the other sessions their turn.
void SessionRunner::drain() {
  Queued* batch = nullptr;
  {
    const base::MutexLock lock(queueLock_);
    batch = std::exchange(firstQueued_, nullptr);
    lastQueued_ = nullptr;
  }
  while (batch) {
    const std::unique_ptr<Queued> task(std::exchange(batch, batch->next));
    const base::MutexLock holding(running_);
    try {
      task->run();
    } catch (...) {
      putBack(batch);
      throw;
    }
  }
  {
    const base::MutexLock lock(queueLock_);
    draining_ = firstQueued_ != nullptr;
    if (!draining_) return;
  }
  boost::asio::post(workers_, Drain(shared_from_this()));
}

// A task threw out of drain(): the rest of its batch goes first, on another worker's turn.
void SessionRunner::putBack(Queued* batch) {
  if (!batch) {
    boost::asio::post(workers_, Drain(shared_from_this()));
    return;
  }
  Queued* last = batch;
  while (last->next) last = last->next;
  {
    const base::MutexLock lock(queueLock_);
    last->next = std::exchange(firstQueued_, batch);
    if (!lastQueued_) lastQueued_ = last;
  }
  boost::asio::post(workers_, Drain(shared_from_this()));
}

void SessionRunner::dropQueued() {
  Queued* dropped = nullptr;
  {
    const base::MutexLock lock(queueLock_);
    dropped = std::exchange(firstQueued_, nullptr);
    lastQueued_ = nullptr;
    draining_ = false;
  }
  while (dropped) delete std::exchange(dropped, dropped->next);
}

// The page shows the first render already: the session renders the same from its start time.
void SessionRunner::start() {
  schedule([self = shared_from_this()] {
    self->assertRunning();
    self->session_->setAwaitHost(*self);
    try {
      self->session_->start();
    } catch (const std::exception& e) {
      logShownError(e.what(), self->clientAddress_, "session start");
      self->ended_ = true;
      self->session_.reset();
      self->lastAnswer_ =
          toJsonText({{field::kPage, exceptionPage(self->app_.settings(), e.what())}});
      if (self->owner_) self->owner_->sessionEnded(self->id_);
    }
  });
}

void SessionRunner::post(std::uint64_t seq, std::vector<Event> events, ReplyHandler done) {
  touch();
  if (endSilence() && owner_) owner_->sessionSpoke(*this);
  if (runHere(seq, events, done)) return;
  schedule([self = shared_from_this(), seq, events = std::move(events),
            done = std::move(done)]() mutable {
    self->assertRunning();
    if (self->accept(seq, std::move(events), std::move(done))) self->runParked();
  });
}

void SessionRunner::postRepeat(std::uint64_t seq, const BrowserKey& key, ReplyHandler done) {
  touch();
  schedule([self = shared_from_this(), seq, key, done = std::move(done)] {
    self->assertRunning();
    self->answerRepeat(seq, key, done);
  });
}

void SessionRunner::answerRepeat(std::uint64_t seq, const BrowserKey& key,
                                 const ReplyHandler& done) {
  std::optional<BrowserKey> current;
  if (session_ && !ended_ && seq == keyMovedAt_ && seq == lastSeq_ && lastAnswer_) {
    current = keys_.keyForRepeat(key);
  }
  if (!current) return done({403, errorJson(kOtherBrowser)});
  done({200, *lastAnswer_, current});
}

bool SessionRunner::runHere(std::uint64_t seq, std::vector<Event>& events, ReplyHandler& done) {
  if (!running_.tryLock()) return false;
  const base::MutexLock holding(running_, base::kAdoptLock);
  // A session not started yet (no main form) starts on the workers first.
  if (!session_ || !session_->mainForm() || ended_ || !session_->onlyLightTicks(events)) {
    return false;
  }
  // Only the tick runs here: what it frees may be anything, and goes to the workers.
  if (accept(seq, std::move(events), std::move(done)) && parkedAt(lastSeq_ + 1) != parked_.end()) {
    schedule([self = shared_from_this()] {
      self->assertRunning();
      self->runParked();
    });
  }
  return true;
}

// Returns whether it ran the request: then requests held back for it may follow.
bool SessionRunner::accept(std::uint64_t seq, std::vector<Event> events, ReplyHandler done) {
  if (session_ && seq == lastSeq_ && lastAnswer_) {
    done({200, *lastAnswer_});
  } else if (awaiting_ && seq == awaiting_->seq) {
    awaiting_->replies.push_back(std::move(done));
  } else if (!session_ || ended_) {
    done({200, endedReply()});
  } else if (seq <= lastSeq_) {
    done({409, errorJson("stale sequence number")});
  } else if (seq > lastSeq_ + 1) {
    park(seq, std::move(events), std::move(done));
  } else {
    run(seq, events, done);
    return true;
  }
  return false;
}

void SessionRunner::runParked() {
  for (auto it = parkedAt(lastSeq_ + 1); session_ && !awaiting_ && it != parked_.end();
       it = parkedAt(lastSeq_ + 1)) {
    Parked next = std::move(it->second);
    parked_.erase(it);
    run(lastSeq_ + 1, next.events, next.done);
  }
  if (parkedTimer_) awaitParkedDeadline();
}

void SessionRunner::run(std::uint64_t seq, const std::vector<Event>& events,
                        const ReplyHandler& done) {
  assertRunning();  // on a worker, or on the thread of a light tick
  const std::string signedInBefore = identity_->get();
  std::optional<Answer> result;
  try {
    result = session_->dispatch(events);
  } catch (...) {
    return fail(seq, {done}, signedInBefore, std::current_exception());
  }
  if (!result) {
    awaiting_ = std::make_unique<Awaiting>(Awaiting{seq, {done}, signedInBefore});
    return;
  }
  answer(seq, *result, {done}, signedInBefore);
}

// Every copy of the answer hands the browser the key that the request moved the session to.
void SessionRunner::answer(std::uint64_t seq, const Answer& answer,
                           const std::vector<ReplyHandler>& replies,
                           const std::string& signedInBefore) {
  lastSeq_ = seq;
  lastAnswer_ =
      answer.page ? toJsonText({{field::kPage, *answer.page}}) : opsReply(seq, answer.ops);
  lastAnswer_->shrink_to_fit();  // kept while the session idles: no slack from the writer
  if (lastAnswer_->size() >= kLargeAnswerBytes && owner_)
    owner_->answeredLarge(lastAnswer_->size());
  const std::optional<BrowserKey> freshKey = keyAfter(seq, signedInBefore);
  for (const auto& done : replies) done({200, *lastAnswer_, freshKey});
  if (session_->terminated()) {
    ended_ = true;
    if (owner_) owner_->sessionEnded(id_);
  }
}

// Request `seq` failed past the session's guards, leaving the session as it stood then. It
// counts as answered, so that the page's next request runs; a repeat of it is refused as stale.
void SessionRunner::fail(std::uint64_t seq, const std::vector<ReplyHandler>& replies,
                         const std::string& signedInBefore, const std::exception_ptr& error) {
  base::log(base::LogLevel::error, "request_failed",
            {{"message", "a request of a session failed past its error box"},
             {"client", clientAddress_},
             {"reason", errorText(error)}});
  lastSeq_ = seq;
  lastAnswer_.reset();
  const std::optional<BrowserKey> freshKey = keyAfter(seq, signedInBefore);
  for (const auto& done : replies) {
    done({500, errorJson("internal error: the request could not be finished"), freshKey});
  }
}

// After request `seq`: one that changed whom the session is signed in as moves it to a fresh
// browser key, returned for its answer; any other ends the hold of the key moved from before.
std::optional<BrowserKey> SessionRunner::keyAfter(std::uint64_t seq,
                                                  const std::string& signedInBefore) {
  if (identity_->get() != signedInBefore) {
    keyMovedAt_ = seq;
    return moveToFreshKey();
  }
  if (keyMovedAt_ != 0) {
    keyMovedAt_ = 0;
    keys_.releaseMovedFrom();
  }
  return std::nullopt;
}

void SessionRunner::park(std::uint64_t seq, std::vector<Event> events, ReplyHandler done) {
  if (seq > lastSeq_ + kMaxParked || parkedAt(seq) != parked_.end()) {
    return done({409, errorJson("sequence number out of order")});
  }
  auto deadline = std::chrono::steady_clock::now() + app_.settings().heldRequestTimeout;
  parked_.emplace(std::ranges::lower_bound(parked_, seq, {}, &ParkedRequest::first), seq,
                  Parked{std::move(events), std::move(done), deadline});
  awaitParkedDeadline();
}

std::vector<SessionRunner::ParkedRequest>::iterator SessionRunner::parkedAt(std::uint64_t seq) {
  auto it = std::ranges::lower_bound(parked_, seq, {}, &ParkedRequest::first);
  return it != parked_.end() && it->first == seq ? it : parked_.end();
}

// Holding the session: arms the timer for the soonest deadline of the parked requests.
void SessionRunner::awaitParkedDeadline() {
  if (parked_.empty()) {
    if (parkedTimer_) parkedTimer_->cancel();
    return;
  }
  auto soonest = std::min_element(parked_.begin(), parked_.end(), [](const auto& a, const auto& b) {
                   return a.second.deadline < b.second.deadline;
                 })->second.deadline;
  if (!parkedTimer_) parkedTimer_ = std::make_unique<boost::asio::steady_timer>(workers_);
  parkedTimer_->expires_at(soonest);
  parkedTimer_->async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    self->schedule([self] {
      self->assertRunning();
      self->refuseOverdue();
    });
  });
}

// The requests before an overdue one did not come: the page will not send them any more.
void SessionRunner::refuseOverdue() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = parked_.begin(); it != parked_.end();) {
    if (it->second.deadline > now) {
      ++it;
      continue;
    }
    ReplyHandler done = std::move(it->second.done);
    it = parked_.erase(it);
    done({409, errorJson("sequence number out of order: the requests before it never came")});
  }
  awaitParkedDeadline();
}

// A Done reaches the runner through a weak pointer: a task of another pool may outlive it.
// Each Done keeps the workers from being joined while it exists, so that what it posts finds
// them.
Session::Done SessionRunner::makeDone() {
  boost::asio::any_io_executor tracked =
      boost::asio::prefer(workers_, boost::asio::execution::outstanding_work.tracked);
  return [weak = weak_from_this(), tracked] {
    if (auto runner = weak.lock()) {
      runner->schedule([runner] {
        runner->assertRunning();
        runner->resumeAwaited();
      });
    }
  };
}

void SessionRunner::after(std::chrono::milliseconds delay, Session::Done done) {
  assertRunning();
  auto timer = std::make_shared<boost::asio::steady_timer>(workers_, delay);
  delay_ = timer;
  timer->async_wait([timer, done = std::move(done)](const boost::system::error_code&) { done(); });
}

void SessionRunner::resumeAwaited() {
  if (!awaiting_ || !session_ || ended_) return;
  std::optional<Answer> result;
  try {
    result = session_->resume();
    if (!result) return;
  } catch (...) {
    fail(awaiting_->seq, awaiting_->replies, awaiting_->signedInBefore, std::current_exception());
  }
  const std::unique_ptr<Awaiting> finished = std::move(awaiting_);
  if (result) answer(finished->seq, *result, finished->replies, finished->signedInBefore);
  for (auto& upload : finished->heldUploads) upload();
  runParked();
}

void SessionRunner::addUpload(std::uint32_t uploaderId, UploadedFile file, ReplyHandler done) {
  touch();
  schedule([self = shared_from_this(), uploaderId, file = std::move(file),
            done = std::move(done)]() mutable {
    self->assertRunning();
    self->registerUpload(uploaderId, std::move(file), done);
  });
}

void SessionRunner::registerUpload(std::uint32_t uploaderId, UploadedFile file,
                                   const ReplyHandler& done) {
  if (awaiting_) {
    awaiting_->heldUploads.push_back([this, uploaderId, file, done] {
      assertRunning();
      registerUpload(uploaderId, file, done);
    });
    return;
  }
  const bool live = session_ && !ended_;
  auto* uploader = live ? dynamic_cast<FileUpload*>(session_->find(uploaderId)) : nullptr;
  if (!uploader) {
    std::error_code ignored;
    std::filesystem::remove(file.path, ignored);
    if (!live) return done({404, invalidSessionReply()});
    return done({404, errorJson("no such upload control in this session")});
  }
  std::string token = session_->addUpload(uploaderId, std::move(file));
  done({200, toJsonText({{field::kToken, token}})});
}

void SessionRunner::end() {
  ended_ = true;
  schedule([self = shared_from_this()] {
    self->assertRunning();
    self->release();
  });
}

void SessionRunner::release() {
  session_.reset();
  if (auto timer = delay_.lock()) timer->cancel();
  if (const std::unique_ptr<Awaiting> dropped = std::move(awaiting_)) {
    for (const auto& done : dropped->replies) done({200, invalidSessionReply()});
    for (auto& upload : dropped->heldUploads) upload();
  }
  for (auto& [seq, parked] : std::exchange(parked_, {})) parked.done({200, invalidSessionReply()});
  if (parkedTimer_) parkedTimer_->cancel();
}

std::string SessionRunner::endedReply() const {
  return lastSeq_ == 0 && lastAnswer_ ? *lastAnswer_ : invalidSessionReply();
}

std::string SessionRunner::invalidSessionReply() const {
  const Settings& s = app_.settings();
  return toJsonText(
      {{field::kPage, fillTemplate(s.invalidSessionTemplate, s.invalidSessionMessage)}});
}

}  // namespace ui
