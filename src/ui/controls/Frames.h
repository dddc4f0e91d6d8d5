// Frames: one shows HTML that the server composes, one loads an address.
#pragma once

#include "ui/Component.h"
#include "ui/protocol/Protocol.h"

namespace ui {

// Its document is the given HTML; its scripts run and its relative addresses resolve against
// the application page.
class HtmlFrame : public Component {
 public:
  HtmlFrame(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kHtmlFrame; }

  const std::string& html() const { return html_; }
  void setHtml(std::string h) { assign(html_, std::move(h), kHtml); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kHtml = kFirstOwnProp };
  std::string html_;
};

class UrlFrame : public Component {
 public:
  UrlFrame(Component& parent, std::string name) : Component(parent.session(), &parent, name) {}
  std::string_view type() const override { return type::kUrlFrame; }

  const std::string& url() const { return url_; }
  void setUrl(std::string u) { assign(url_, std::move(u), kUrl); }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kUrl = kFirstOwnProp };
  std::string url_;
};

}  // namespace ui
