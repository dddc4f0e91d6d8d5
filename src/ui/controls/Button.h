// Push buttons: the bit button and the flat speed button, each with an optional glyph.
#pragma once

#include "Image.h"
#include "ui/Component.h"
#include "ui/Text.h"
#include "ui/protocol/Protocol.h"

namespace ui {

class Button : public Component {
 public:
  std::string_view type() const override { return speed_ ? type::kSpeedButton : type::kButton; }

  // The caption is rendered as HTML ("取消<br>共享" stands on two lines).
  std::string_view caption() const { return caption_.view(); }
  void setCaption(Text c) { assign(caption_, std::move(c), kCaption); }
  // A small picture left of the caption, by address; the empty address shows none. Shared as a
  // picture's address is (ui/Image.h).
  const Text& glyph() const { return glyph_; }
  void setGlyph(Text url) { assign(glyph_, std::move(url), kGlyph); }

  void setFocus();

 protected:
  Button(Component& parent, std::string name, bool speed)
      : Component(parent.session(), &parent, std::move(name)), speed_(speed) {}
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kCaption = kFirstOwnProp, kGlyph };
  bool speed_;
  Text caption_;
  Text glyph_;
};

class BitButton : public Button {
 public:
  BitButton(Component& parent, std::string name) : Button(parent, std::move(name), false) {}
};

class SpeedButton : public Button {
 public:
  SpeedButton(Component& parent, std::string name) : Button(parent, std::move(name), true) {}
};

}  // namespace ui
