/*
 * Keeps a picture's address as a pointer to an interned string and writes the properties a mask
 * names as JSON.
 */
#include "Image.h"

#include "Interned.h"

namespace ui {

const std::string* noPicture() {
  return &interned(std::string());
}

Image::Image(Component& parent, std::string name)
    : Component(parent.session(), &parent, std::move(name)), picture_(noPicture()) {}

void Image::setPicture(std::string url) {
  if (*picture_ == url) return;
  // `url` dies with this call; the pointer is to the pool's copy, which stays.
  picture_ = &interned(url);
  changed(kPicture);
}

void Image::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kPicture)) out[prop::kPicture] = *picture_;
  if (has(mask, kStretch)) out[prop::kStretch] = stretch_;
  if (has(mask, kCenter)) out[prop::kCenter] = center_;
}

}  // namespace ui
