// A form: the page of a session, or a dialog shown over it.
//
// A form belongs to one session and is made by that session's accessor (Session::form<F>()),
// inside one of its events, on the thread that runs it: its constructor and its handlers may use
// Session::current() and whatever the application reaches through it. Like the session, a form
// is not thread-safe; work handed to another thread (Session::awaitOn) must not touch it.
#pragma once

#include "Component.h"
#include "Text.h"
#include "ui/protocol/Protocol.h"

#include <string>

namespace ui {

class Form : public Component {
 public:
  enum class Kind : std::uint8_t { Page, Dialog };

  std::string_view type() const override { return type::kForm; }
  ~Form() override;
  Kind kind() const { return kind_; }
  Session& session() const final { return session_; }

  std::string_view caption() const { return caption_.view(); }
  void setCaption(Text c) { assign(caption_, std::move(c), kCaption); }
  // A dialog's width and height are those of its whole window: the client area plus the
  // frame the browser draws around it, a border on every side and the title bar, whose sizes
  // the page takes from the runtime's settings. The page has no frame; its size is the
  // browser's page area as last reported.
  static constexpr int kDialogBorder = 1;
  static constexpr int kDialogTitleBarHeight = 26;
  static constexpr int kDialogFrameWidth = 2 * kDialogBorder;
  static constexpr int kDialogFrameHeight = 2 * kDialogBorder + kDialogTitleBarHeight;
  int clientWidth() const { return width() - frameWidth(); }
  int clientHeight() const { return height() - frameHeight(); }
  // The client area of the form's design: the area its controls are laid out in, and the size
  // of the form to hold it. A dialog whose size is later made smaller keeps its controls in that
  // area and scrolls over it in the browser; its width and height are then the window's.
  void setClientSize(int width, int height);
  void setMinWidth(int w) { assign(minWidth_, w, kMinWidth); }

  // Both return at once; the form appears in the browser after the event, and its activation
  // handler runs once it has appeared, as an event of its own.
  void show();
  void showModal();
  bool modal() const { return modal_; }
  bool shown() const { return visible(); }

  // Closes the form: runs onClose, hides it, and discards it at the end of the current event.
  // The session's accessor then makes a fresh instance. Closing a closed form does nothing.
  void close();
  bool closed() const { return closed_; }

  Handler onActivate;
  Handler onClose;

 protected:
  Form(Session& session, std::string name, Kind kind);

  void writeProps(Json& out, PropMask mask) const override;
  void handle(const Event& event) override;

 private:
  enum : int { kCaption = kFirstOwnProp, kMinWidth, kModal, kDesignSize };
  int frameWidth() const { return kind_ == Kind::Dialog ? kDialogFrameWidth : 0; }
  int frameHeight() const { return kind_ == Kind::Dialog ? kDialogFrameHeight : 0; }

  Session& session_;
  Kind kind_;
  bool modal_ = false;
  bool closed_ = false;
  bool activated_ = false;  // since it was last shown: a repeated activation runs nothing
  int minWidth_ = 0;
  int designWidth_ = 0;  // the client area that setClientSize designed
  int designHeight_ = 0;
  Text caption_;
};

}  // namespace ui
