/*
 * Lets a handler start work elsewhere and leave behind a continuation for when it finishes. The
 * two other forms of waiting go through await(), which stores the continuation and gives the work
 * a Done that wakes the host. The continuation is not run here: take() hands it over to be run.
 */
#include "Awaits.h"

#include "TaskPool.h"

#include <atomic>
#include <exception>
#include <stdexcept>

namespace ui {

bool Awaits::await(const std::function<bool(Done)>& start, std::function<void()> then,
                   std::string where) {
  if (!host_) throw std::logic_error("nothing hosts this session's awaits");
  if (pending_) throw std::logic_error("the request awaits already");
  // The host wakes once however often the work reports.
  auto reported = std::make_shared<std::atomic<bool>>(false);
  Done done = [reported, wake = host_->makeDone()] {
    if (!reported->exchange(true)) wake();
  };
  // Stored before `start` runs, since the work may finish and wake the host before `start` has
  // even returned.
  pending_ = std::make_unique<Continuation>(Continuation{std::move(then), {}, std::move(where)});
  bool started = false;
  try {
    started = start(std::move(done));
  } catch (...) {
    pending_.reset();
    throw;
  }
  if (!started) pending_.reset();
  return started;
}

bool Awaits::awaitOn(TaskPool& pool, std::function<void()> work, std::function<void()> then,
                     std::string where) {
  // Shared by the work, which fills it before calling `done`, and the continuation, which reads it
  // after the wake.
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
      },
      std::move(where));
}

void Awaits::awaitDelay(std::chrono::milliseconds delay, std::function<void()> then,
                        std::string where) {
  if (!host_) throw std::logic_error("nothing hosts this session's delays");
  await(
      [&](Done done) {
        host_->after(delay, std::move(done));
        return true;
      },
      std::move(then), std::move(where));
}

Awaits::Continuation Awaits::take() {
  if (!pending_) throw std::logic_error("the session awaits nothing");
  // Moved out and cleared before anyone runs it, so the continuation may itself await again
  // without being refused.
  Continuation taken = std::move(*pending_);
  pending_.reset();
  return taken;
}

}  // namespace ui
