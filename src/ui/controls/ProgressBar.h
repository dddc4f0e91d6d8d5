// A bar showing a position between a minimum and a maximum.
#pragma once

#include "ui/Component.h"
#include "ui/protocol/Protocol.h"

namespace ui {

// Keeps range, position and text flag as separate values; writeProps() sends the raw numbers, so a
// share such as 30 of 0 to 120 is not worked out here.
class ProgressBar : public Component {
 public:
  ProgressBar(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kProgressBar; }

  int position() const { return position_; }
  void setRange(int min, int max);
  // Not clamped: with the range 0 to 100, setPosition(150) leaves position() at 150.
  void setPosition(int p) { assign(position_, p, kPosition); }
  void setShowText(bool s) { assign(showText_, s, kShowText); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kMin = kFirstOwnProp, kMax, kPosition, kShowText };
  int min_ = 0, max_ = 100, position_ = 0;
  bool showText_ = false;
};

}  // namespace ui
