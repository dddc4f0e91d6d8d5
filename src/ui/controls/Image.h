// A picture on a form.
#pragma once

#include "ui/Component.h"
#include "ui/Text.h"
#include "ui/protocol/Protocol.h"

namespace ui {

class Image : public Component {
 public:
  Image(Component& parent, std::string name);
  std::string_view type() const override { return type::kImage; }

  // The picture's address, relative to the application page ("images/cloud.png"). The design's
  // literal is shared by every session; any other address is the image's own copy (ui/Text.h).
  const Text& picture() const { return picture_; }
  void setPicture(Text url);
  // Stretched pictures fill the image's box; centred ones keep their size in its middle.
  void setStretch(bool s) { assign(stretch_, s, kStretch); }
  void setCenter(bool c) { assign(center_, c, kCenter); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kPicture = kFirstOwnProp, kStretch, kCenter };
  bool stretch_ = false;
  bool center_ = false;
  Text picture_;
};

}  // namespace ui
