/*
 * Writes a screen mask's links to other components as their ids, null where there is none, and its
 * message.
 */
#include "ScreenMask.h"

namespace ui {

void ScreenMask::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  auto idOf = [](const Component* c) { return c ? Json(c->id()) : Json(nullptr); };
  if (has(mask, kAttach)) out["attach"] = idOf(attached_);
  if (has(mask, kTarget)) out["target"] = idOf(target_);
  if (has(mask, kMessage)) out["message"] = message_.view();
}

}  // namespace ui
