/*
 * Stores a bar's range and writes its state as plain numbers.
 */
#include "ProgressBar.h"

namespace ui {

// Leaves position_ alone: after setRange(50, 60) a bar at 0 still reports 0.
void ProgressBar::setRange(int min, int max) {
  assign(min_, min, kMin);
  assign(max_, max, kMax);
}

void ProgressBar::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kMin)) out[prop::kMin] = min_;
  if (has(mask, kMax)) out[prop::kMax] = max_;
  if (has(mask, kPosition)) out[prop::kPosition] = position_;
  if (has(mask, kShowText)) out[prop::kShowText] = showText_;
}

}  // namespace ui
