// A timer that runs in the browser: each interval the page posts a tick, and the server runs
// the handler like any other event. The next tick is scheduled only after the answer.
#pragma once

#include "ui/Component.h"
#include "ui/protocol/Protocol.h"

#include <cstdint>

namespace ui {

class Timer : public Component {
  // First, so that it takes a byte the base leaves free (see Component).
  bool light_ = false;

 public:
  Timer(Component& parent, std::string name);
  std::string_view type() const override { return type::kTimer; }

  int interval() const { return interval_; }  // milliseconds
  void setInterval(int ms);
  bool enabled() const { return Component::enabled(); }
  // Enabling a timer (again) starts its countdown afresh, as does a new interval.
  void setEnabled(bool e);
  // A number the handlers may keep with the timer.
  std::int64_t tag() const { return tag_; }
  void setTag(std::int64_t t) { tag_ = t; }

  // A light timer's handler only changes properties: it neither blocks nor reads the store. A
  // request holding nothing but its ticks may then run on the network thread that received it,
  // sparing an idle session the hand-over to the worker pool and back.
  bool light() const { return light_; }
  void setLight(bool light) { light_ = light; }

  Handler onTimer;
  // Runs the handler as a tick would; a disabled timer does not tick.
  void tick();

 protected:
  void writeProps(Json& out, PropMask mask) const override;
  void handle(const Event& event) override;

 private:
  enum : int { kInterval = kFirstOwnProp, kGeneration };
  void restart();
  int interval_ = 1000;
  std::uint32_t generation_ = 0;
  std::int64_t tag_ = 0;
};

}  // namespace ui
