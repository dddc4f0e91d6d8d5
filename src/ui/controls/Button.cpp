/*
 * Queues focus requests for the browser and writes the button's masked properties after
 * Component's, sending an empty glyph as null.
 */
#include "Button.h"

#include "ui/session/Session.h"

namespace ui {

void Button::setFocus() {
  session().queueOp({{field::kOp, op::kFocus}, {field::kId, id()}});
}

void Button::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kCaption)) out[prop::kCaption] = caption_.view();
  if (has(mask, kGlyph)) out[prop::kGlyph] = glyph_.empty() ? Json(nullptr) : Json(glyph_.view());
}

}  // namespace ui
