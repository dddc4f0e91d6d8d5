/*
 * Writes a label's own properties as JSON after those of Component, each only if the mask has it.
 */
#include "Label.h"

namespace ui {

void Label::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kCaption)) out["caption"] = caption_.view();
  if (has(mask, kHtml)) out["html"] = html_;
  if (has(mask, kAlign)) out["align"] = alignmentName(alignment_);
  if (has(mask, kAutoSize)) out["autosize"] = autoSize_;
}

}  // namespace ui
