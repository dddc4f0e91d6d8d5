/*
 * Runs a form's life from showing through activation to closing, and keeps its window size apart
 * from its client area. State lives in a few flags: closed_ is final, while activated_ starts
 * afresh when a hidden form is shown.
 */
#include "Form.h"

#include "ui/protocol/Event.h"
#include "ui/session/Session.h"

namespace ui {

Form::Form(Session& session, std::string name, Kind kind)
    : Component(session, nullptr, std::move(name)), session_(session), kind_(kind) {
  owner_ = this;
  ownProps().visible = false;  // a form appears when shown
}

Form::~Form() {
  // Done here because session_ is gone once the base class's destructor runs.
  leave(session_);
}

void Form::setClientSize(int width, int height) {
  assign(designWidth_, width, kDesignSize);
  assign(designHeight_, height, kDesignSize);
  // A 400 by 300 client area makes a dialog of 402 by 328; a page has no frame and stays 400 by
  // 300.
  setWidth(width + frameWidth());
  setHeight(height + frameHeight());
}

void Form::show() {
  if (closed_) return;
  // Showing a form that is already visible keeps the flag, so onActivate does not run again.
  if (!visible()) activated_ = false;
  setVisible(true);
}

void Form::showModal() {
  assign(modal_, true, kModal);
  show();
}

void Form::close() {
  if (closed_ || kind_ == Kind::Page) return;
  // Set before onClose runs, so that a handler calling close() again returns at once instead of
  // recursing.
  closed_ = true;
  run(onClose);
  setVisible(false);
  session().discard(*this);
}

void Form::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  // The browser sizes a form by its client area and draws the frame around it.
  if (has(mask, kWidth)) out[prop::kWidth] = clientWidth();
  if (has(mask, kHeight)) out[prop::kHeight] = clientHeight();
  if (has(mask, kCaption)) out[prop::kCaption] = caption_.view();
  if (has(mask, kMinWidth)) out[prop::kMinWidth] = minWidth_;
  if (has(mask, kModal)) out[prop::kModal] = modal_;
  if (kind_ == Kind::Dialog && has(mask, kDesignSize)) {
    out[prop::kDesignWidth] = designWidth_;
    out[prop::kDesignHeight] = designHeight_;
  }
  // These have no mask bit of their own, so they go out only when everything is written.
  if (mask == kAllProps) {
    out[prop::kKind] = kind_ == Kind::Page ? "page" : "dialog";
    out[prop::kCloseTool] = kind_ == Kind::Dialog;
  }
}

void Form::handle(const Event& event) {
  if (event.type == event::kActivate) {
    if (visible() && !activated_) {
      activated_ = true;
      run(onActivate);
    }
  } else if (event.type == event::kClose) {
    close();
  } else if (event.type == event::kResize) {
    // The window's size as the browser reports it: the browser has it already.
    if (kind_ == Kind::Page && event.width > 0 && event.height > 0) {
      BaseProps& props = ownProps();
      props.width = event.width;
      props.height = event.height;
      shareProps();
    }
  } else {
    Component::handle(event);
  }
}

}  // namespace ui
