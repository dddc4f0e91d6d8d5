/*
 * Writes a label's text and its display settings as JSON, each only when the mask names it.
 */
#include "Label.h"

namespace ui {

void Label::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kCaption)) out[prop::kCaption] = caption_.view();
  if (has(mask, kHtml)) out[prop::kHtml] = html_;
  if (has(mask, kAlign)) out[prop::kAlign] = alignmentName(alignment_);
  if (has(mask, kAutoSize)) out[prop::kAutoSize] = autoSize_;
}

}  // namespace ui
