/*
 * Carries a text field's state both ways: writeProps adds the properties named in the mask to
 * those of Component, and handle takes typed text from change events. A read-only field drops such
 * a change, and other events go on to Component.
 */
#include "Edit.h"

#include "ui/protocol/Event.h"
#include "ui/session/Session.h"

namespace ui {

void Edit::setFocus() {
  session().queueOp({{field::kOp, op::kFocus}, {field::kId, id()}});
}

void Edit::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kText)) out[prop::kText] = text_;
  if (has(mask, kPrompt)) out[prop::kPrompt] = prompt_;
  if (has(mask, kPassword)) out[prop::kPassword] = password_;
  if (has(mask, kAlign)) out[prop::kAlign] = alignmentName(alignment_);
  if (has(mask, kBorder)) out[prop::kBorder] = border_;
  if (has(mask, kReadOnly)) out[prop::kReadOnly] = readOnly_;
}

void Edit::handle(const Event& event) {
  if (event.type != event::kChange) return Component::handle(event);
  // The browser shows what was typed already: take it without echoing it back.
  if (!readOnly_) text_ = event.text;
}

}  // namespace ui
