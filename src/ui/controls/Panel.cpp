/*
 * Writes a panel's border flag and caption, each only when masked in.
 */
#include "Panel.h"

namespace ui {

void Panel::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kBorder)) out[prop::kBorder] = border_;
  if (has(mask, kCaption)) out[prop::kCaption] = caption_.view();
}

}  // namespace ui
