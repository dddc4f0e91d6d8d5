// A box that holds other controls.
#pragma once

#include "ui/Component.h"
#include "ui/Text.h"
#include "ui/protocol/Protocol.h"

namespace ui {

// Adds a border flag and a caption to what Component provides; holding the controls inside is left
// to the base.
class Panel : public Component {
 public:
  Panel(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kPanel; }

  void setBorder(bool b) { assign(border_, b, kBorder); }
  void setCaption(Text c) { assign(caption_, std::move(c), kCaption); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  // Numbered from kFirstOwnProp, so one mask can carry the base's properties and these.
  enum : int { kBorder = kFirstOwnProp, kCaption };
  bool border_ = true;
  Text caption_;
};

}  // namespace ui
