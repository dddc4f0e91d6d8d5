// The awaiting of a session's request: a handler hands the rest of its work off the session's
// workers, and the request's answer is held until that work is done. The continuation runs later
// on the session's thread as part of the same request, and the request's later events after it.
// A session holds one; at most one await is pending at a time. Not thread-safe, but for the
// Done it hands out.
#pragma once

#include "ui/protocol/Event.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TaskPool;

class Awaits {
 public:
  // Tells the host that the awaited work has finished; call once, from any thread.
  using Done = std::function<void()>;
  // What the host of the session (its runner, a test driver) provides for awaiting. The host
  // outlives the session; only a pointer to it is kept.
  class Host {
   public:
    // Makes the Done of one await: once called, it has the host resume the session on the
    // session's thread. The host may keep what it needs alive until then.
    virtual Done makeDone() = 0;
    // Calls `done` once `delay` has passed, holding no thread meanwhile.
    virtual void after(std::chrono::milliseconds delay, Done done) = 0;

   protected:
    ~Host() = default;
  };
  void setHost(Host& host) { host_ = &host; }

  // What a pending await goes on with: its continuation, the events of its request still to
  // run, and the event whose handler awaited (for the log).
  struct Continuation {
    std::function<void()> then;
    std::vector<Event> rest;
    std::string where;
  };

  // Calls `start` with a Done and, unless it returns false (it took no work, as a full queue
  // does), keeps `then` pending until take(). `where` names the handler that awaits. The host
  // wakes once however often the Done is called. Returns what `start` returned; what it
  // throws leaves nothing pending. Throws std::logic_error when there is no host or an await is
  // pending already.
  bool await(const std::function<bool(Done)>& start, std::function<void()> then, std::string where);
  // Runs `work` on `pool`, then has `then` pending as await() does. What `work` throws is thrown
  // by `then` in its place. Returns false, running nothing, when the pool's queue is full.
  bool awaitOn(TaskPool& pool, std::function<void()> work, std::function<void()> then,
               std::string where);
  // Has `then` pending for `delay` (the host's timer), as await() does.
  void awaitDelay(std::chrono::milliseconds delay, std::function<void()> then, std::string where);

  bool pending() const { return pending_ != nullptr; }
  // Keeps the events of the request that come after the one that awaits.
  void keepRest(std::vector<Event> rest) { pending_->rest = std::move(rest); }
  // The pending await, which is pending no more. Throws std::logic_error when none is.
  Continuation take();

 private:
  std::unique_ptr<Continuation>
      pending_;  // null unless a request waits: idle sessions pay a pointer
  Host* host_ = nullptr;
};

}  // namespace ui
