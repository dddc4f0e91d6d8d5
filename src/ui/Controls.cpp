// Property writing and events of the simple controls.
#include "Button.h"
#include "Edit.h"
#include "Event.h"
#include "Frames.h"
#include "Image.h"
#include "Interned.h"
#include "Label.h"
#include "Panel.h"
#include "ProgressBar.h"
#include "ScreenMask.h"
#include "Session.h"

namespace ui {

// The base class writes its properties first, then each own property is added only if its bit is
// in the mask: with kCaption alone, this class adds just "caption".
void Label::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kCaption)) out["caption"] = caption_;
  if (has(mask, kHtml)) out["html"] = html_;
  // Sent as the alignment's name, not as the enum's number.
  if (has(mask, kAlign)) out["align"] = alignmentName(alignment_);
  if (has(mask, kAutoSize)) out["autosize"] = autoSize_;
}

// Focus is a one-time operation queued for the browser, not a property: no field records it, so a
// later writeProps does not repeat it.
void Edit::setFocus() {
  session().queueOp({{"op", "focus"}, {"id", id()}});
}

void Edit::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kText)) out["text"] = text_;
  if (has(mask, kPrompt)) out["placeholder"] = prompt_;
  if (has(mask, kPassword)) out["password"] = password_;
  if (has(mask, kAlign)) out["align"] = alignmentName(alignment_);
  if (has(mask, kBorder)) out["border"] = border_;
  if (has(mask, kReadOnly)) out["readonly"] = readOnly_;
}

void Edit::handle(const Event& event) {
  if (event.type != "change") return Component::handle(event);
  // The browser shows what was typed already: take it without echoing it back.
  if (!readOnly_) text_ = event.text;
}

// Gives a new image the address of the interned empty string, so that setPicture and writeProps
// can dereference picture_ without a null check.
const std::string* noPicture() {
  return &internedValue(std::string());
}

Image::Image(Component& parent, std::string name)
    : Component(parent.session(), &parent, std::move(name)), picture_(noPicture()) {}

void Image::setPicture(std::string url) {
  // Compares the texts, not the pointers: setting the same picture again marks no change.
  if (*picture_ == url) return;
  // The image holds only a pointer and owns no string, so the interned value has to stay in place
  // as long as an image points at it.
  picture_ = &internedValue(url);
  changed(kPicture);
}

void Image::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kPicture)) out["src"] = *picture_;
  if (has(mask, kStretch)) out["stretch"] = stretch_;
  if (has(mask, kCenter)) out["center"] = center_;
}

void Button::setGlyph(std::string url) {
  if (*glyph_ == url) return;
  glyph_ = &internedValue(url);
  changed(kGlyph);
}

void Button::setFocus() {
  session().queueOp({{"op", "focus"}, {"id", id()}});
}

void Button::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kCaption)) out["caption"] = caption_;
  // A button without a glyph sends null, whereas an image without a picture sends an empty "src".
  if (has(mask, kGlyph)) out["glyph"] = glyph_->empty() ? Json(nullptr) : Json(*glyph_);
}

void Panel::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kBorder)) out["border"] = border_;
  if (has(mask, kCaption)) out["caption"] = caption_;
}

// Each bound goes through assign with its own bit, so either can be sent without the other;
// position_ stays as it is.
void ProgressBar::setRange(int min, int max) {
  assign(min_, min, kMin);
  assign(max_, max, kMax);
}

void ProgressBar::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kMin)) out["min"] = min_;
  if (has(mask, kMax)) out["max"] = max_;
  if (has(mask, kPosition)) out["position"] = position_;
  if (has(mask, kShowText)) out["showText"] = showText_;
}

void HtmlFrame::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kHtml)) out["html"] = html_;
}

void UrlFrame::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kUrl)) out["url"] = url_;
}

void ScreenMask::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  // Components are sent by id, and null stands for none. The pointers are followed at the time of
  // writing, so a component set here must still exist then.
  auto idOf = [](const Component* c) { return c ? Json(c->id()) : Json(nullptr); };
  if (has(mask, kAttach)) out["attach"] = idOf(attached_);
  if (has(mask, kTarget)) out["target"] = idOf(target_);
  if (has(mask, kMessage)) out["message"] = message_;
}

}  // namespace ui
