#include "Style.h"

#include "Interned.h"

namespace ui {

const Font& interned(const Font& f) {
  return internedValue(f);
}

const std::optional<Color>& interned(const std::optional<Color>& c) {
  return internedValue(c);
}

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
