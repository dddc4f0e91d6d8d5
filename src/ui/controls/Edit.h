// A one-line text field.
#pragma once

#include "ui/Component.h"
#include "ui/protocol/Protocol.h"

namespace ui {

class Edit : public Component {
 public:
  Edit(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kEdit; }

  // What the visitor typed (or code set). The prompt is never part of it.
  const std::string& text() const { return text_; }
  void setText(std::string t) { assign(text_, std::move(t), kText); }
  // The grey placeholder the browser shows while the field is empty.
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string p) { assign(prompt_, std::move(p), kPrompt); }
  // A password field shows its input as "*".
  void setPassword(bool p) { assign(password_, p, kPassword); }
  void setAlignment(Alignment a) { assign(alignment_, a, kAlign); }
  void setBorder(bool b) { assign(border_, b, kBorder); }
  void setReadOnly(bool r) { assign(readOnly_, r, kReadOnly); }

  // Moves the keyboard focus here once the answer reaches the browser.
  void setFocus();

 protected:
  void writeProps(Json& out, PropMask mask) const override;
  void handle(const Event& event) override;

 private:
  enum : int { kText = kFirstOwnProp, kPrompt, kPassword, kAlign, kBorder, kReadOnly };
  std::string text_;
  std::string prompt_;
  bool password_ = false;
  bool border_ = true;
  bool readOnly_ = false;
  Alignment alignment_ = Alignment::Left;
};

}  // namespace ui
