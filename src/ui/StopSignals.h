// SIGINT and SIGTERM, caught on the server's I/O context: the first is waited for, a further one
// calls `onRepeat` (on an I/O thread).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace ui {

class StopSignals {
 public:
  StopSignals(boost::asio::io_context& context, std::function<void()> onRepeat);

  // Blocks until the first signal.
  void wait();

 private:
  void arm();
  void onSignal();

  boost::asio::signal_set signals_;
  std::function<void()> onRepeat_;
  std::mutex mutex_;
  std::condition_variable caught_;
  bool stopping_ = false;  // guarded by mutex_
};

}  // namespace ui
