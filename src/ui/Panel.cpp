/*
 * Adds a panel's border and caption to Component's JSON, as the mask asks.
 */
#include "Panel.h"

namespace ui {

void Panel::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kBorder)) out["border"] = border_;
  if (has(mask, kCaption)) out["caption"] = caption_.view();
}

}  // namespace ui
