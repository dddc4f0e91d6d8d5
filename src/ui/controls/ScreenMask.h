// A wait mask: while the server handles a click of the attached control, the browser covers
// the target control (or the whole page) and shows the message.
#pragma once

#include "ui/Component.h"
#include "ui/Text.h"
#include "ui/protocol/Protocol.h"

namespace ui {

class ScreenMask : public Component {
 public:
  ScreenMask(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kScreenMask; }

  void attach(Component& control) { assign(attached_, &control, kAttach); }
  // No target masks the whole page.
  void setTarget(Component* target) { assign(target_, target, kTarget); }
  std::string_view message() const { return message_.view(); }
  void setMessage(Text m) { assign(message_, std::move(m), kMessage); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kAttach = kFirstOwnProp, kTarget, kMessage };
  Component* attached_ = nullptr;
  Component* target_ = nullptr;
  Text message_;
};

}  // namespace ui
