/*
 * Builds question boxes and writes their content; confirm() leaves the asking to the form's
 * session.
 */
#include "MessageBox.h"

#include "ui/Form.h"
#include "ui/protocol/Event.h"
#include "ui/session/Session.h"

namespace ui {

// The box has no parent; over_ is a plain pointer that must stay valid for every full write, which
// reads its id.
MessageBox::MessageBox(Session& session, Form& over, std::string html, Callback callback)
    : Component(session, nullptr, "MessageBox"),
      session_(session),
      over_(&over),
      html_(std::move(html)),
      callback_(std::move(callback)) {}

MessageBox::~MessageBox() {
  leave(session_);
}

void MessageBox::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (mask == kAllProps) {
    out[prop::kOver] = over_->id();
    out[prop::kHtml] = html_;
    out[prop::kButtons] = {button::kYes, button::kNo};
  }
}

void confirm(Form& over, std::string html, MessageBox::Callback callback) {
  over.session().askQuestion(over, std::move(html), std::move(callback));
}

}  // namespace ui
