/*
 * Keeps a browser timer's settings and runs its handler on ticks; a raised generation number tells
 * of each restart.
 */
#include "Timer.h"

#include "ui/protocol/Event.h"

namespace ui {

Timer::Timer(Component& parent, std::string name)
    : Component(parent.session(), &parent, std::move(name)) {}

void Timer::setInterval(int ms) {
  // Setting the same interval again must not restart the countdown.
  if (ms == interval_) return;
  interval_ = ms;
  changed(kInterval);
  restart();
}

void Timer::setEnabled(bool e) {
  Component::setEnabled(e);
  if (e) restart();
}

void Timer::tick() {
  // A tick may arrive after the timer was disabled; it is dropped here.
  if (enabled()) run(onTimer);
}

void Timer::restart() {
  ++generation_;
  changed(kGeneration);
}

void Timer::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kInterval)) out[prop::kInterval] = interval_;
  if (has(mask, kGeneration)) out[prop::kGeneration] = generation_;
}

void Timer::handle(const Event& event) {
  if (event.type == event::kTimer) tick();
}

}  // namespace ui
