/*
 * Adds each frame's content, html or url, to the base properties when the mask selects it.
 */
#include "Frames.h"

namespace ui {

void HtmlFrame::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kHtml)) out["html"] = html_;
}

void UrlFrame::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kUrl)) out["url"] = url_;
}

}  // namespace ui
