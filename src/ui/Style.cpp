/*
 * Gives anchors and alignments their short text names, and hashes a font over the same five fields
 * that its equality compares, so that equal fonts hash alike.
 */
#include "Style.h"

#include "Interned.h"

namespace ui {

std::string Anchors::text() const {
  std::string t;
  if (left) t += 'l';
  if (top) t += 't';
  if (right) t += 'r';
  if (bottom) t += 'b';
  return t;
}

const char* alignmentName(Alignment a) {
  switch (a) {
    case Alignment::Center:
      return "center";
    case Alignment::Right:
      return "right";
    case Alignment::Left:
      break;
  }
  return "left";
}

}  // namespace ui

std::size_t std::hash<ui::Font>::operator()(const ui::Font& f) const noexcept {
  return ui::hashOfFields(f.family, f.px, f.bold, f.italic, f.color);
}
