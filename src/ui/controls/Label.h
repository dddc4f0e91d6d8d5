// A text on a form.
#pragma once

#include "ui/Component.h"
#include "ui/Text.h"
#include "ui/protocol/Protocol.h"

namespace ui {

class Label : public Component {
 public:
  Label(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kLabel; }

  std::string_view caption() const { return caption_.view(); }
  void setCaption(Text c) { assign(caption_, std::move(c), kCaption); }
  // A caption marked as HTML is rendered as markup; otherwise as plain text.
  void setHtml(bool html) { assign(html_, html, kHtml); }
  void setAlignment(Alignment a) { assign(alignment_, a, kAlign); }
  // Auto-sized labels grow with their text; fixed-size ones keep their designed box.
  void setAutoSize(bool a) { assign(autoSize_, a, kAutoSize); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kCaption = kFirstOwnProp, kHtml, kAlign, kAutoSize };
  bool html_ = false;
  bool autoSize_ = true;
  Alignment alignment_ = Alignment::Left;
  Text caption_;
};

}  // namespace ui
