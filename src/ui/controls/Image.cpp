/*
 * Passes a picture's address and its two layout flags on to the browser, each written only when
 * its bit is in the mask.
 */
#include "Image.h"

namespace ui {

Image::Image(Component& parent, std::string name)
    : Component(parent.session(), &parent, std::move(name)) {}

void Image::setPicture(Text url) {
  assign(picture_, std::move(url), kPicture);
}

void Image::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kPicture)) out[prop::kPicture] = picture_.view();
  if (has(mask, kStretch)) out[prop::kStretch] = stretch_;
  if (has(mask, kCenter)) out[prop::kCenter] = center_;
}

}  // namespace ui
