/*
 * Writes a mask's message and, by id, its two controls.
 */
#include "ScreenMask.h"

namespace ui {

void ScreenMask::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  // An unset control goes out as JSON null, not left out.
  auto idOf = [](const Component* c) { return c ? Json(c->id()) : Json(nullptr); };
  if (has(mask, kAttach)) out[prop::kAttach] = idOf(attached_);
  if (has(mask, kTarget)) out[prop::kTarget] = idOf(target_);
  if (has(mask, kMessage)) out[prop::kMessage] = message_.view();
}

}  // namespace ui
