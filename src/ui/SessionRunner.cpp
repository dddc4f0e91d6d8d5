/*
 * Takes the requests of one session in sequence order and answers them. post() hands a request to
 * accept(), on the posting thread or through schedule() on the strand, with running_ held either
 * way. accept() replays, parks, refuses or runs it; run() dispatches the events and answer()
 * records the result before replying. When a dispatch has to wait, awaiting_ holds the reply
 * handlers until resumeAwaited() finishes the request and lets held uploads and parked requests
 * proceed.
 */
#include "SessionRunner.h"

#include "Pages.h"

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

namespace ui {

namespace {

std::int64_t nowTicks() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::string errorJson(const std::string& message) {
  return toJsonText({{"error", message}});
}

}  // namespace

// The session gets id_ because the parameter has been moved from. cacheName_ and identity_ are
// taken from it here, so cachePath() and identity() still work once session_ has been reset.
SessionRunner::SessionRunner(const Application& app, std::string id, std::string browserKey,
                             boost::asio::any_io_executor workers)
    : app_(app),
      id_(std::move(id)),
      browserKey_(std::move(browserKey)),
      strand_(boost::asio::make_strand(workers)),
      session_(std::make_unique<Session>(app, id_)),
      cacheName_(session_->cacheName()),
      identity_(session_->sharedIdentity()),
      lastActivity_(nowTicks()) {}

SessionRunner::~SessionRunner() = default;

std::filesystem::path SessionRunner::cachePath() const {
  return app_.settings().cacheRoot / cacheName_;
}

std::chrono::steady_clock::time_point SessionRunner::lastActivity() const {
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(lastActivity_.load()));
}

void SessionRunner::touch() {
  lastActivity_ = nowTicks();
}

template <class Task>
void SessionRunner::schedule(Task task) {
  // The captured self keeps the runner alive until the task has run. The strand alone does not
  // exclude a light request running on its posting thread, hence the lock.
  boost::asio::post(strand_, [self = shared_from_this(), task = std::move(task)]() mutable {
    std::lock_guard holding(self->running_);
    task();
  });
}

void SessionRunner::start(std::function<void(bool, std::string)> done) {
  schedule([self = shared_from_this(), done = std::move(done)] {
    const Settings& settings = self->app_.settings();
    // Set here and not in the constructor, where weak_from_this() would still be empty.
    self->session_->setAwaitHost(self->awaitHost());
    try {
      Answer answer = self->session_->start();
      done(true, bootstrapPage(settings, self->id_, answer.ops));
    } catch (const std::exception& e) {
      self->ended_ = true;
      self->session_.reset();
      done(false, fillTemplate(settings.exceptionTemplate, e.what()));
    }
  });
}

void SessionRunner::post(std::uint64_t seq, std::vector<Event> events, ReplyHandler done) {
  touch();
  if (runHere(seq, events, done)) return;
  schedule([self = shared_from_this(), seq, events = std::move(events),
            done = std::move(done)]() mutable {
    self->accept(seq, std::move(events), std::move(done));
  });
}

// Does not wait for the lock. When it returns false, events and done have not been moved from, so
// post() can still hand them to the strand.
bool SessionRunner::runHere(std::uint64_t seq, std::vector<Event>& events, ReplyHandler& done) {
  std::unique_lock holding(running_, std::try_to_lock);
  if (!holding || !session_ || ended_ || !session_->onlyLightTicks(events)) {
    return false;
  }
  accept(seq, std::move(events), std::move(done));
  return true;
}

// With lastSeq_ at 5, request 5 gets the stored answer again, 4 is stale, 6 runs, 7 to 21 are
// parked and 22 is refused. The replay comes before the check of ended_, so the answer that ended
// a session can be repeated while session_ exists. A repeat of the awaited request joins its reply
// handlers instead of running twice.
void SessionRunner::accept(std::uint64_t seq, std::vector<Event> events, ReplyHandler done) {
  if (session_ && seq == lastSeq_ && lastAnswer_) return done({200, *lastAnswer_});
  if (awaiting_ && seq == awaiting_->seq) return awaiting_->replies.push_back(std::move(done));
  if (!session_ || ended_) return done({200, invalidSessionReply()});
  if (seq <= lastSeq_) return done({409, errorJson("stale sequence number")});
  if (seq > lastSeq_ + 1) {
    if (seq > lastSeq_ + kMaxParked || parked_.contains(seq)) {
      return done({409, errorJson("sequence number out of order")});
    }
    parked_.emplace(seq, Parked{std::move(events), std::move(done)});
    return;
  }
  run(seq, events, done);
  runParked();
}

void SessionRunner::runParked() {
  // lastSeq_ moves on with each answer, so after 6 a parked 7 and 8 follow, up to the first gap. A
  // request that starts to wait leaves lastSeq_ as it was and stops the loop.
  for (auto it = parked_.find(lastSeq_ + 1); session_ && !awaiting_ && it != parked_.end();
       it = parked_.find(lastSeq_ + 1)) {
    Parked next = std::move(it->second);
    parked_.erase(it);
    run(lastSeq_ + 1, next.events, next.done);
  }
}

void SessionRunner::run(std::uint64_t seq, const std::vector<Event>& events,
                        const ReplyHandler& done) {
  std::optional<Answer> result = session_->dispatch(events);
  if (!result) {
    awaiting_ = Awaiting{seq, {done}};
    return;
  }
  answer(seq, *result, {done});
}

void SessionRunner::answer(std::uint64_t seq, const Answer& answer,
                           const std::vector<ReplyHandler>& replies) {
  Json reply = answer.page ? Json{{"page", *answer.page}} : Json{{"seq", seq}, {"ops", answer.ops}};
  lastSeq_ = seq;
  lastAnswer_ = toJsonText(reply);
  for (const auto& done : replies) done({200, *lastAnswer_});
  if (session_->terminated()) {
    // session_ stays for now, so the final answer can be repeated until release() runs.
    ended_ = true;
    if (onEnded_) onEnded_(id_);
  }
}

// The runner is reached through weak pointers: its session holds the host, and a task of
// another pool may outlive it. Each Done keeps the workers from being joined while it exists,
// so that what it posts finds them.
Session::AwaitHost SessionRunner::awaitHost() {
  std::weak_ptr<SessionRunner> weak = weak_from_this();
  auto makeDone = [weak]() -> Session::Done {
    auto self = weak.lock();
    if (!self) return [] {};
    boost::asio::any_io_executor tracked = boost::asio::prefer(
        self->strand_.get_inner_executor(), boost::asio::execution::outstanding_work.tracked);
    return [weak, tracked] {
      if (auto runner = weak.lock()) {
        runner->schedule([runner] { runner->resumeAwaited(); });
      }
    };
  };
  auto after = [weak](std::chrono::milliseconds delay, Session::Done done) {
    auto self = weak.lock();
    if (!self) return;
    auto timer = std::make_shared<boost::asio::steady_timer>(self->strand_, delay);
    self->delay_ = timer;
    // done is called whatever the error code, so cancelling the timer in release() calls it too;
    // resumeAwaited() then finds no session and returns.
    timer->async_wait(
        [timer, done = std::move(done)](const boost::system::error_code&) { done(); });
  };
  return {makeDone, after};
}

void SessionRunner::resumeAwaited() {
  if (!awaiting_ || !session_ || ended_) return;
  std::optional<Answer> result = session_->resume();
  if (!result) return;
  Awaiting finished = std::move(*awaiting_);
  awaiting_.reset();
  answer(finished.seq, *result, finished.replies);
  // Uploads go before parked requests: one of those could start to wait, and the uploads would be
  // held again.
  for (auto& upload : std::exchange(heldUploads_, {})) upload();
  runParked();
}

void SessionRunner::addUpload(std::uint32_t uploaderId, UploadedFile file, ReplyHandler done) {
  touch();
  schedule([self = shared_from_this(), uploaderId, file = std::move(file),
            done = std::move(done)]() mutable {
    self->registerUpload(uploaderId, std::move(file), done);
  });
}

void SessionRunner::registerUpload(std::uint32_t uploaderId, UploadedFile file,
                                   const ReplyHandler& done) {
  if (awaiting_) {
    heldUploads_.push_back(
        [this, uploaderId, file, done] { registerUpload(uploaderId, file, done); });
    return;
  }
  auto* uploader =
      session_ && !ended_ ? dynamic_cast<FileUpload*>(session_->find(uploaderId)) : nullptr;
  if (!uploader) {
    std::error_code ignored;
    std::filesystem::remove(file.path, ignored);
    return done({404, errorJson("no such upload control in this session")});
  }
  std::string token = session_->addUpload(uploaderId, std::move(file));
  done({200, toJsonText({{"token", token}})});
}

void SessionRunner::end() {
  // Set at once, so that requests already queued on the strand are refused before release() runs.
  ended_ = true;
  schedule([self = shared_from_this()] { self->release(); });
}

// awaiting_ is cleared before the held uploads run, or registerUpload() would hold them again.
// With session_ gone, each removes its file and answers 404.
void SessionRunner::release() {
  session_.reset();
  if (auto timer = delay_.lock()) timer->cancel();
  if (awaiting_) {
    Awaiting dropped = std::move(*awaiting_);
    awaiting_.reset();
    for (const auto& done : dropped.replies) done({200, invalidSessionReply()});
  }
  for (auto& upload : std::exchange(heldUploads_, {})) upload();
  for (auto& [seq, parked] : std::exchange(parked_, {})) parked.done({200, invalidSessionReply()});
}

std::string SessionRunner::invalidSessionReply() const {
  const Settings& s = app_.settings();
  return toJsonText({{"page", fillTemplate(s.invalidSessionTemplate, s.invalidSessionMessage)}});
}

}  // namespace ui
