// The threads that run the sessions' handlers and the web layer's other blocking work, on one
// io_context of their own. A task that throws is logged and its thread goes on with the next,
// as the server's I/O threads do: one failed task never ends the process. The task is dropped
// as its exception leaves it, so a request that it held unanswered gets the server's 500
// (a dropped http::Responder answers so).
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>
#include <vector>

namespace ui {

class WorkerPool {
 public:
  // Starts `threads` threads, at least one.
  explicit WorkerPool(unsigned threads);
  // Joins.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  boost::asio::any_io_executor executor() { return context_.get_executor(); }
  // Returns once no task is left to run, nor work that will post one (a timer that waits, an
  // executor that tracks work), and the threads have ended. Tasks posted meanwhile still run.
  void join();

 private:
  void serve();

  std::vector<std::thread> threads_;  // first: its size is the count the others start from
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning_;
};

}  // namespace ui
