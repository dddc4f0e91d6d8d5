/*
 * Sets a progress bar's range and writes its masked properties as JSON after Component's.
 */
#include "ProgressBar.h"

namespace ui {

// The two bounds carry separate mask bits.
void ProgressBar::setRange(int min, int max) {
  assign(min_, min, kMin);
  assign(max_, max, kMax);
}

void ProgressBar::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kMin)) out["min"] = min_;
  if (has(mask, kMax)) out["max"] = max_;
  if (has(mask, kPosition)) out["position"] = position_;
  if (has(mask, kShowText)) out["showText"] = showText_;
}

}  // namespace ui
