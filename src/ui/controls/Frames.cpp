/*
 * Writes each frame's content, HTML or address, after Component's properties and only when the
 * mask names it.
 */
#include "Frames.h"

namespace ui {

void HtmlFrame::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kHtml)) out[prop::kHtml] = html_;
}

void UrlFrame::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kUrl)) out[prop::kUrl] = url_;
}

}  // namespace ui
