/*
 * Turns the first signal into a wake-up of wait(), through stopping_, and later ones into calls of
 * onRepeat_, made outside the lock.
 */
#include "StopSignals.h"

#include <csignal>
#include <utility>

namespace ui {

StopSignals::StopSignals(boost::asio::io_context& context, std::function<void()> onRepeat)
    : signals_(context, SIGINT, SIGTERM), onRepeat_(std::move(onRepeat)) {
  arm();
}

void StopSignals::wait() {
  std::unique_lock lock{mutex_};
  caught_.wait(lock, [this] { return stopping_; });
}

void StopSignals::arm() {
  signals_.async_wait([this](const boost::system::error_code& ec, int) {
    if (ec) return;
    // One async_wait delivers one signal, so it is armed again; an error ends the chain.
    onSignal();
    arm();
  });
}

void StopSignals::onSignal() {
  {
    const std::lock_guard lock{mutex_};
    if (!stopping_) {
      stopping_ = true;
      caught_.notify_all();
      return;
    }
  }
  onRepeat_();
}

}  // namespace ui
