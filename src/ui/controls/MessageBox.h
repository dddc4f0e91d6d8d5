// Question boxes: a message with Yes and No over a form. Asking returns at once; the answer
// callback runs later, once, as an event of its own. A session that ends first never runs it.
#pragma once

#include "ui/Component.h"
#include "ui/protocol/Protocol.h"

#include <functional>
#include <string>

namespace ui {

enum class ModalResult { Yes, No };

class MessageBox : public Component {
 public:
  using Callback = std::function<void(Component& sender, ModalResult answer)>;
  ~MessageBox() override;

  std::string_view type() const override { return type::kMessageBox; }
  const std::string& message() const { return html_; }
  Session& session() const final { return session_; }

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  friend class Session;
  MessageBox(Session& session, Form& over, std::string html, Callback callback);

  Session& session_;
  Form* over_;
  std::string html_;
  Callback callback_;
};

// Asks a Yes/No question over `over`. The message is HTML: escape what goes into it. The
// callback carries everything the answer needs (capture it); anything but Yes is No.
void confirm(Form& over, std::string html, MessageBox::Callback callback);

}  // namespace ui
