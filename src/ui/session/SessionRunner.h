// A live session behind the web endpoints: runs its requests one at a time on the workers, in
// the order the page numbered them, and keeps the last answer for a repeated request. The
// runner keeps its own queue of tasks and has one worker at a time run them, as a strand would;
// a strand would cost every idle session a block of its own.
//
// A request of nothing but light timer ticks (Timer::light) runs at once on the thread that
// posts it when nothing else of the session is running: the clock of every open page ticks each
// second, and such a tick costs less than its two hand-overs. The sequence order holds all the
// same, an early tick being held back like any other request; the requests held back for a
// tick that ran so run on the workers, whatever they are. A request held back waits for the
// ones before it at most the settings' heldRequestTimeout, then is refused.
//
// The session is bound to a browser key (the browser's cookie; BrowserKeyState keeps it). When a
// request changes whom the session is signed in as, the session moves to a fresh key, which the
// answer hands to the browser: a key that someone else knew or planted before then never reaches
// the signed-in session. Other sessions still bound to the old key accept the fresh one as their
// successor (the browser's other pages send it from then on) and move to it when they present
// it. An answer that moved the key may be lost on the way: until the browser presents a key of
// the session again, the key it moved from still gets that answer, with the fresh key, when it
// repeats that request, and nothing else.
//
// A request whose handler awaits (Session::await) keeps its place: its answer goes out once the
// continuation has run, and until then the session runs nothing else. A repeat of that request
// gets the same answer when it comes; later requests are held back and uploads wait.
#pragma once

#include "BrowserKeyState.h"
#include "Hex128.h"
#include "Session.h"
#include "ui/controls/FileUpload.h"
#include "ui/protocol/Event.h"

#include "base/Mutex.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class SessionRunner final : public std::enable_shared_from_this<SessionRunner>,
                            private Session::AwaitHost,
                            private Session::BrowserHost {
 public:
  // What a request gets: the JSON answer, or a refusal with its HTTP status.
  struct Reply {
    Reply(int status, std::string body, std::optional<BrowserKey> browserKey = std::nullopt)
        : status(status), body(std::move(body)), browserKey(browserKey) {}
    int status;
    std::string body;                      // JSON text
    std::optional<BrowserKey> browserKey;  // the key the browser must send from now on
  };
  using ReplyHandler = std::function<void(Reply)>;
  // What the runner tells the table that holds it: one pointer per runner, where a handler of
  // each kind would take a std::function each in every live session.
  class Owner {
   public:
    // The session has ended by itself (terminate): the owner forgets it.
    virtual void sessionEnded(const SessionId& id) = 0;
    // On the thread that posted the request: the page has sent its first events.
    virtual void sessionSpoke(SessionRunner& runner) = 0;
    // The session holds these keys no more, neither as its own nor as its successor (it moved
    // to its successor, or to a fresh key). Told after the change.
    virtual void browserKeysLeft(const SessionRunner& runner, std::span<const BrowserKey> keys) = 0;
    // The session has moved from one browser key to a fresh one; told after browserKeysLeft(),
    // before the answer hands the fresh key to the browser.
    virtual void browserKeyChanged(const SessionRunner& moved, const BrowserKey& oldKey,
                                   const BrowserKey& newKey) = 0;
    // Whom the browser holding `key` has been signed in as (BrowserHistory::namesOf).
    virtual std::vector<std::string> browserSignedInAs(const BrowserKey& key) const = 0;
    // On the session's thread: the session has answered a request with an answer of at least
    // kLargeAnswerBytes, of `bytes`.
    virtual void answeredLarge(std::size_t bytes) = 0;

   protected:
    ~Owner() = default;
  };

  // `startedAt`: when the session's page was loaded (Session::startedAt).
  SessionRunner(const Application& app, const SessionId& id, const BrowserKey& browserKey,
                std::string clientAddress, boost::asio::any_io_executor workers,
                std::chrono::sys_seconds startedAt);
  ~SessionRunner();

  // A fresh browser key: 128 random bits.
  static BrowserKey newBrowserKey();

  const SessionId& id() const { return id_; }
  const std::string& clientAddress() const { return clientAddress_; }
  // The browser key, from any thread. Whether a request carrying `key` belongs to this
  // session: its key, or the successor it was offered, to which the session then moves (and
  // tells the owner which key it left).
  bool acceptsKey(const BrowserKey& key);
  // Whether the session's key or its offered successor is among `sortedKeys` (in ascending
  // order); changes nothing.
  bool holdsAnyKey(std::span<const BrowserKey> sortedKeys) const {
    return keys_.holdsAny(sortedKeys);
  }
  // The session's key and its offered successor.
  BrowserKeyState::Held heldKeys() const { return keys_.held(); }
  // Whether `key` is the one the session moved from with the answer to its last request, and
  // no request has presented a key of the session since (see postRepeat); changes nothing.
  bool movedFrom(const BrowserKey& key) const { return keys_.movedFrom(key); }
  // Another session of the browser moved from `oldKey` to `newKey`: if this session holds
  // `oldKey`, it accepts `newKey` from now on. The owner, who offers, keeps track itself.
  BrowserKeyState::Offered offerSuccessor(const BrowserKey& oldKey, const BrowserKey& newKey) {
    return keys_.offer(oldKey, newKey);
  }
  // Where uploads of this session go; fixed for its life, so any thread may read it.
  std::filesystem::path cachePath() const;
  // Who the session is signed in as; any thread may ask.
  std::string identity() const { return identity_->get(); }
  // Whom the session's first render signs it in as, known from its page before it starts.
  void signedInAtStart(std::string name) { identity_->set(std::move(name)); }

  // Time of the last request, for the idle time-out.
  std::chrono::steady_clock::time_point lastActivity() const;
  void touch();
  bool ended() const { return ended_; }
  // Whether the page has sent events (or the session has stopped counting as silent).
  bool spoken() const { return !silent_; }
  // Stops the session counting as silent; true only for the first call (the one that must
  // give back the silent session's place).
  bool endSilence() { return silent_.exchange(false); }

  // Starts the session on the workers, ahead of every request posted after it: runs its creation
  // handlers and takes their first render as what its page shows already. When the session
  // cannot start, the runner ends, and every request gets the exception page until the
  // registry forgets it.
  void start();
  // Runs one request of events, on the workers or, when light and idle, before returning. A
  // request whose handling fails past the session's error box is logged and answered 500; it
  // counts as answered, and the session goes on with the next.
  void post(std::uint64_t seq, std::vector<Event> events, ReplyHandler done);
  // A request that carries the key the session moved from (movedFrom): when it repeats the
  // request whose answer moved the key, and that is still the last one, it gets the same
  // answer again with the session's key; anything else is refused with 403 (kOtherBrowser).
  // Runs nothing of the session.
  void postRepeat(std::uint64_t seq, const BrowserKey& key, ReplyHandler done);
  // The refusal of a request whose browser key is not the session's.
  static constexpr const char* kOtherBrowser = "this session belongs to another browser";
  // Registers an uploaded file for a file upload control and answers its token; a session
  // that has ended answers 404 with the invalid-session page, as its events do.
  void addUpload(std::uint32_t uploaderId, UploadedFile file, ReplyHandler done);
  // Ends the session: frees its forms and cache folder on the workers. Waiting requests get
  // the invalid-session page.
  void end();

  // Whom to tell; set before start(), and outlives the runner's requests.
  void setOwner(Owner& owner) { owner_ = &owner; }

  // Requests held back because an earlier one has not arrived yet, at most.
  static constexpr std::size_t kMaxParked = 16;
  // Answers of this size or more are reported to the owner (Owner::answeredLarge): making one
  // leaves much of the heap free, which the owner may hand back to the system.
  static constexpr std::size_t kLargeAnswerBytes = std::size_t{64} * 1024;

 private:
  struct Parked {
    std::vector<Event> events;
    ReplyHandler done;
    std::chrono::steady_clock::time_point deadline;
  };
  using ParkedRequest = std::pair<std::uint64_t, Parked>;
  // A task waiting its turn, in a list through the tasks themselves.
  struct Queued {
    Queued() = default;
    Queued(const Queued&) = delete;
    Queued& operator=(const Queued&) = delete;
    virtual ~Queued() = default;
    virtual void run() = 0;
    Queued* next = nullptr;
  };
  template <class Task>
  struct QueuedTask;
  // What a worker runs: the runner's queue. Destroyed unrun (the workers stopped for good), it
  // drops the queued tasks, which hold the runner.
  class Drain;
  // Runs `task` on the workers after the tasks queued before it, holding the session.
  template <class Task>
  void schedule(Task task) EXCLUDES(queueLock_);
  // On a worker: runs the queued tasks one at a time, then hands the worker back.
  void drain() EXCLUDES(queueLock_, running_);
  void putBack(Queued* batch) EXCLUDES(queueLock_);
  void dropQueued() EXCLUDES(queueLock_);
  // Where the session is entered, on a worker or in runHere: the calling thread holds
  // running_. The debug and sanitizer builds abort when it does not (base::Mutex::assertHeld).
  void assertRunning() const ASSERT_CAPABILITY(running_);
  bool runHere(std::uint64_t seq, std::vector<Event>& events, ReplyHandler& done)
      EXCLUDES(running_);
  bool accept(std::uint64_t seq, std::vector<Event> events, ReplyHandler done) REQUIRES(running_);
  void answerRepeat(std::uint64_t seq, const BrowserKey& key, const ReplyHandler& done)
      REQUIRES(running_);
  void run(std::uint64_t seq, const std::vector<Event>& events, const ReplyHandler& done)
      REQUIRES(running_);
  void park(std::uint64_t seq, std::vector<Event> events, ReplyHandler done) REQUIRES(running_);
  // The parked request of that number, or parked_.end().
  std::vector<ParkedRequest>::iterator parkedAt(std::uint64_t seq) REQUIRES(running_);
  void awaitParkedDeadline() REQUIRES(running_);
  void refuseOverdue() REQUIRES(running_);
  BrowserKey moveToFreshKey() REQUIRES(running_);
  std::optional<BrowserKey> keyAfter(std::uint64_t seq, const std::string& signedInBefore)
      REQUIRES(running_);
  void fail(std::uint64_t seq, const std::vector<ReplyHandler>& replies,
            const std::string& signedInBefore, const std::exception_ptr& error) REQUIRES(running_);
  void answer(std::uint64_t seq, const Answer& answer, const std::vector<ReplyHandler>& replies,
              const std::string& signedInBefore) REQUIRES(running_);
  void runParked() REQUIRES(running_);
  Session::Done makeDone() override;
  void after(std::chrono::milliseconds delay, Session::Done done) override REQUIRES(running_);
  std::vector<std::string> browserSignedInAs() const override;
  void resumeAwaited() REQUIRES(running_);
  void registerUpload(std::uint32_t uploaderId, UploadedFile file, const ReplyHandler& done)
      REQUIRES(running_);
  void release() REQUIRES(running_);
  // The answer of a session that has ended, or that could not start.
  std::string endedReply() const REQUIRES(running_);
  std::string invalidSessionReply() const;

  const Application& app_;
  SessionId id_;
  std::string clientAddress_;
  boost::asio::any_io_executor workers_;
  std::unique_ptr<Session> session_ GUARDED_BY(running_);
  Hex128 cacheName_;  // the session's: kept when a session that could not start is gone
  std::shared_ptr<Identity> identity_;
  std::atomic<std::int64_t> lastActivity_;
  std::atomic<bool> ended_ = false;
  std::atomic<bool> silent_ = true;
  Owner* owner_ = nullptr;

  // Its key moved from is the one the answer to request keyMovedAt_ moved the session from.
  BrowserKeyState keys_;

  // Held while anything of the session runs: a queued task or a light request on the thread
  // that posted it.
  base::Mutex running_;
  // Held while the queue changes; never while a task runs.
  base::Mutex queueLock_;
  // A worker has the queue to run (or will have: a Drain is posted).
  bool draining_ GUARDED_BY(queueLock_) = false;
  Queued* firstQueued_ GUARDED_BY(queueLock_) = nullptr;
  Queued* lastQueued_ GUARDED_BY(queueLock_) = nullptr;

  std::uint64_t lastSeq_ GUARDED_BY(running_) = 0;
  // The answer to lastSeq_, kept whole: a repeated request gets it again. Its size has a bound,
  // as every answer's: a request carries at most kMaxEventsPerRequest events, and its grids
  // send at most Grid::kMaxRowsPerAnswer rows of at most Grid::kMaxRowBytesPerAnswer bytes (the
  // first row of an answer whatever its size). A session that could not start keeps the
  // exception page here as the answer to request 0, which no page sends.
  std::optional<std::string> lastAnswer_ GUARDED_BY(running_);
  // The request whose answer moved the session to a fresh key, when it is lastSeq_; else 0.
  std::uint64_t keyMovedAt_ GUARDED_BY(running_) = 0;
  // In sequence order; a short list (kMaxParked at most) costs less than a map when empty.
  std::vector<ParkedRequest> parked_ GUARDED_BY(running_);
  // Armed for the soonest deadline while requests are parked; made on first use.
  std::unique_ptr<boost::asio::steady_timer> parkedTimer_ GUARDED_BY(running_);
  // The request whose handler awaits, with everyone waiting for its answer, and the uploads
  // that arrived meanwhile, registered once it is answered. Null while nothing awaits, as in
  // every idle session.
  struct Awaiting {
    std::uint64_t seq;
    std::vector<ReplyHandler> replies;
    std::string signedInBefore;  // whom the session was signed in as when the request began
    std::vector<std::function<void()>> heldUploads = {};
  };
  std::unique_ptr<Awaiting> awaiting_ GUARDED_BY(running_);
  // Of an awaited delay, cancelled at the end.
  std::weak_ptr<boost::asio::steady_timer> delay_ GUARDED_BY(running_);
};

}  // namespace ui
