#include "TaskPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace ui {

namespace {

constexpr int kBackgroundNice = 10;

// Linux keeps a nice value per thread: this lowers the calling thread's only. A refusal (a
// sandbox without the call) leaves the thread at the process's priority, which only costs the
// other threads some speed.
void lowerThisThread() {
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, thread, kBackgroundNice);
}

}  // namespace

TaskPool::TaskPool(unsigned threads, std::size_t queueLimit, Priority priority)
    : queueLimit_(queueLimit) {
  threads = std::max(1U, threads);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this, priority] { serve(priority); });
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool TaskPool::submit(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (running_ + queue_.size() >= threads_.size() + queueLimit_ || stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void TaskPool::serve(Priority priority) {
  if (priority == Priority::Background) lowerThisThread();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    task();
    task = nullptr;  // what it holds goes before it counts as finished
    std::lock_guard lock(mutex_);
    --running_;
  }
}

}  // namespace ui
