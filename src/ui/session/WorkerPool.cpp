#include "WorkerPool.h"

#include "ui/ErrorText.h"

#include "base/Log.h"

#include <algorithm>
#include <exception>

namespace ui {

WorkerPool::WorkerPool(unsigned threads)
    : threads_(std::max(1U, threads)),
      context_(static_cast<int>(threads_.size())),
      keepRunning_(boost::asio::make_work_guard(context_)) {
  for (std::thread& thread : threads_) thread = std::thread([this] { serve(); });
}

WorkerPool::~WorkerPool() {
  join();
}

void WorkerPool::join() {
  keepRunning_.reset();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

// run() may be called again after a task's exception left it: the other tasks stay queued.
void WorkerPool::serve() {
  for (;;) {
    try {
      context_.run();
      return;
    } catch (...) {
      base::log(
          base::LogLevel::error, "handler_failed",
          {{"message", "a worker's task failed"}, {"reason", errorText(std::current_exception())}});
    }
  }
}

}  // namespace ui
