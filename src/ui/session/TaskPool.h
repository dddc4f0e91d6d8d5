// A few threads of their own behind a bounded queue, for work that must not hold the sessions'
// workers (password hashing). Sessions hand work to it through Session::awaitOn, and a full queue
// is refused at once rather than waited for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ui {

class TaskPool {
 public:
  using Task = std::function<void()>;

  // How the pool's threads share the cores with the rest of the process.
  enum class Priority {
    Normal,
    // Below every other thread of the process (nice +10): the pool takes what cores the workers
    // and the I/O threads leave, so that it may have a thread on every core without slowing
    // anything else.
    Background,
  };

  // Starts `threads` threads (at least one); at most `queueLimit` tasks wait beyond those that run.
  TaskPool(unsigned threads, std::size_t queueLimit, Priority priority = Priority::Normal);
  // Runs the tasks that wait, then joins the threads.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task` to run on one of the pool's threads and returns true; returns false, keeping
  // nothing, when `queueLimit` tasks wait already. `task` must not throw (the process ends if it
  // does): Session::awaitOn carries a task's exception back to the session.
  bool submit(Task task);

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void serve(Priority priority);

  const std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ui
