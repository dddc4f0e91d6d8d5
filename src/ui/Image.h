// A picture on a form.
#pragma once

#include "Component.h"
#include "Protocol.h"

namespace ui {

// The interned empty picture address.
const std::string* noPicture();

class Image : public Component {
 public:
  Image(Component& parent, std::string name);
  std::string_view type() const override { return type::kImage; }

  // The picture's address, relative to the application page ("images/cloud.png").
  const std::string& picture() const { return *picture_; }
  void setPicture(std::string url);
  // Stretched pictures fill the image's box; centred ones keep their size in its middle.
  void setStretch(bool s) { assign(stretch_, s, kStretch); }
  void setCenter(bool c) { assign(center_, c, kCenter); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kPicture = kFirstOwnProp, kStretch, kCenter };
  bool stretch_ = false;
  bool center_ = false;
  const std::string* picture_;  // interned: pictures are the design's, shared by every session
};

}  // namespace ui
