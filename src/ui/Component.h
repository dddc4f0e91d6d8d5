// The node of a session's widget tree: a form, a control inside one, or a question box.
#pragma once

#include "Style.h"
#include "ui/protocol/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ui {

class AnswerWriter;
class Session;
class Form;
struct Event;

// A bit set of property numbers: which properties of a component changed during an event.
using PropMask = std::uint32_t;

// Property numbers common to every component. A subclass numbers its own from kFirstOwnProp,
// below kPropLimit.
enum BaseProp : int {
  kParent,
  kLeft,
  kTop,
  kWidth,
  kHeight,
  kVisible,
  kEnabled,
  kAnchors,
  kFont,
  kColor,
  kCursor,
  kFirstOwnProp = 16,
  kPropLimit = 32,  // the bits of a PropMask
};

class Component;
// A component's font and colour: one shared copy of each pair the designs use.
struct Look;
// The properties every component has, as its session last set them. The components of every
// session that shows the same design hold the same values, so a component shares one copy
// with all that hold the same (Component::shareProps) and takes a copy of its own when it
// changes one; the shared copy goes when its last holder lets go of it.
struct BaseProps {
  const std::string* name = nullptr;  // interned: the designs name their controls
  const Look* look = nullptr;         // interned
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  bool enabled = true;
  bool handCursor = false;
  Anchors anchors;
  bool operator==(const BaseProps&) const = default;
};

// A handler slot. A handler that captures no more than one pointer and copies as plain bytes
// (`[this](Component&) { ... }`, as the forms write them all) lives inside the slot; only a
// larger one takes a heap block, as a std::function would. Assigned and called like the
// std::function it replaces.
class HandlerSlot {
 public:
  using Function = std::function<void(Component& sender)>;

  HandlerSlot() = default;
  HandlerSlot(const HandlerSlot&) = delete;
  HandlerSlot& operator=(const HandlerSlot&) = delete;
  ~HandlerSlot() { reset(); }

  template <class F>
  HandlerSlot& operator=(F&& f) {
    using Callable = std::decay_t<F>;
    reset();
    if constexpr (std::is_same_v<Callable, std::nullptr_t>) {
      return *this;
    } else if constexpr (fitsInside<Callable>()) {
      std::memcpy(data_.inside, &f, sizeof(Callable));
      call_ = [](const Data& data, Component& sender) {
        (*std::launder(reinterpret_cast<const Callable*>(data.inside)))(sender);
      };
    } else {
      Function fn(std::forward<F>(f));
      if (!fn) return *this;
      data_.heap = new Function(std::move(fn));
      call_ = &callOnHeap;
    }
    return *this;
  }
  explicit operator bool() const { return call_ != nullptr; }
  void operator()(Component& sender) const { call_(data_, sender); }

 private:
  union Data {
    Function* heap;
    alignas(void*) std::byte inside[sizeof(void*)];
  };
  using Call = void (*)(const Data& data, Component& sender);

  template <class Callable>
  static constexpr bool fitsInside() {
    constexpr bool kSmall = sizeof(Callable) <= sizeof(Data);
    constexpr bool kAligned = alignof(Data) % alignof(Callable) == 0;
    return kSmall && kAligned && std::is_trivially_copyable_v<Callable> &&
           std::is_invocable_v<const Callable&, Component&>;
  }
  static void callOnHeap(const Data& data, Component& sender) { (*data.heap)(sender); }
  void reset() {
    if (call_ == &callOnHeap) delete data_.heap;
    call_ = nullptr;
  }

  Call call_ = nullptr;
  Data data_ = {nullptr};  // the callable's bytes, or the std::function on the heap
};

// A form, a control or a question box: the properties every control has, the changes of
// them that the answer to the current event carries, and the events addressed to it. A type
// of control is a subclass that names its type (type()), numbers its own properties from
// kFirstOwnProp, records a change with assign() or changed() and writes its properties in
// writeProps().
//
// A new control, or a new property of one, is not done until the browser knows it too:
// - its wire name in protocol/Protocol.h (type:: for a type, prop:: for a property; a name
//   several types write is one constant), and writeProps() writes that constant, never a
//   literal;
// - in client/components.js, the type's builder and its row in SETTERS, and each property's
//   setter there (KEPT for one that is read where it is used): the runtime refuses a type or
//   a property those tables lack, and with it the whole operation that carried it;
// - its row in client/PROTOCOL.md, "Components and properties";
// - a test: of what the server writes and handles, driven by ui::TestDriver on the test form
//   (tests/support/ToolkitTestApp, tests/session/ui), and of what the browser shows
//   (tests/browser/toolkit.test.mjs), where any refusal fails the test.
class Component {
 public:
  using Handler = HandlerSlot;

  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  // The protocol's type name (type::kLabel, type::kForm, ...).
  virtual std::string_view type() const = 0;

  // Its form's session; a question box, which no form holds, keeps its own.
  virtual Session& session() const;
  std::uint32_t id() const { return id_; }
  const std::string& name() const { return *props_->name; }
  // Where the component is shown: its parent control or form; null for forms and boxes.
  Component* parent() const { return parent_; }
  // The form that holds this component as a member; a form is its own owner.
  Form& owner() const { return *owner_; }
  // What it shows, in the order they were added.
  std::vector<Component*> children() const;

  // Shows the component inside another parent (a control moved onto another form), on top of
  // the parent's other children. The owner stays the same.
  void setParent(Component& parent);
  // Has the browser scroll the dialog that shows the component, after this event's property
  // changes, so that as much of the component is in view as can be: one lying above the
  // dialog's area brings the area's top into view. Only a dialog that scrolls (one smaller than
  // its design, or taller than the page) moves; the page and every other dialog stay as they are.
  void scrollIntoView();

  int left() const { return props_->left; }
  int top() const { return props_->top; }
  int width() const { return props_->width; }
  int height() const { return props_->height; }
  void setLeft(int v) { assignBase(&BaseProps::left, v, kLeft); }
  void setTop(int v) { assignBase(&BaseProps::top, v, kTop); }
  void setWidth(int v) { assignBase(&BaseProps::width, v, kWidth); }
  void setHeight(int v) { assignBase(&BaseProps::height, v, kHeight); }
  void setBounds(int left, int top, int width, int height);

  bool visible() const { return props_->visible; }
  void setVisible(bool v) { assignBase(&BaseProps::visible, v, kVisible); }
  bool enabled() const { return props_->enabled; }
  void setEnabled(bool v) { assignBase(&BaseProps::enabled, v, kEnabled); }

  const Anchors& anchors() const { return props_->anchors; }
  void setAnchors(Anchors a) { assignBase(&BaseProps::anchors, a, kAnchors); }
  const Font& font() const;
  void setFont(const Font& f);
  void setFontColor(const Color& c);
  void setFontSize(double points);  // in points, as a designer states font sizes
  const std::optional<Color>& color() const;
  void setColor(std::optional<Color> c);
  void setHandCursor(bool hand) { assignBase(&BaseProps::handCursor, hand, kCursor); }

  // What a click runs. Calling click() runs the click action in code, as if the visitor had
  // clicked; it does nothing when no handler is set. (Only a grid has a double click action:
  // a slot in every control of every session would hold nothing.)
  Handler onClick;
  void click() { run(onClick); }

  // The component's properties as the protocol writes them: all of them, or those in `mask`.
  Json describe(PropMask mask) const;
  // The whole subtree as a protocol component tree, without parts the browser already has.
  Json tree() const;
  // Whether the visitor can reach it: it and everything around it shown and enabled.
  bool reachable() const;

 protected:
  // Controls are created with the form or control that shows them; forms and boxes with null.
  Component(Session& session, Component* parent, std::string name);
  // Gives back the moved-in children and leaves the session. A control does it as it goes; a
  // form or a box, which hold the session themselves, in their own destructor, while it is
  // still theirs to give.
  void leave(Session& session);

  // Records that a property changed, for the answer to the current event.
  void changed(int prop);
  template <class T, class V>
  void assign(T& field, V&& value, int prop) {
    if (field == value) return;
    field = std::forward<V>(value);
    changed(prop);
  }
  template <class T, class V>
  void assignBase(T BaseProps::*field, const V& value, int prop) {
    if (props_->*field == value) return;
    ownProps().*field = value;
    changed(prop);
  }
  void run(const Handler& handler) {
    if (handler) handler(*this);
  }

  // Writes the properties in `mask` into `out`; subclasses add their own and call the base.
  virtual void writeProps(Json& out, PropMask mask) const;
  // Handles an event addressed to this component. The base handles click.
  virtual void handle(const Event& event);
  // Adds what it asked for with AnswerWriter::requestFlush() to the answer being written.
  // Returns false to be asked again with a later answer. An exception it throws shows the
  // error box, as a handler's does, and the rest of the answer goes out.
  virtual bool beforeAnswer([[maybe_unused]] AnswerWriter& answer) { return true; }
  // Whether the browser has the component.
  bool inBrowser() const { return sent_; }

 private:
  friend class AnswerWriter;
  friend class Session;
  friend class Form;
  const Look& look() const;
  void setLook(const Look& look);
  void appendChild(Component* child);
  void detachChild(Component* child);
  void markSent();
  bool inDyingTree() const;
  // The base properties for writing: the shared copy is left for a copy of the component's own.
  BaseProps& ownProps();
  // Shares the copy of the base properties that holds the same values, if the component has
  // its own (ownProps): done once an answer has carried its changes, when the values of a
  // design's first render, or of the first request every page sends, are those of every
  // session. Takes a lock of the shared copies.
  void shareProps();

  // Ordered so the small fields share words: every session holds dozens of components. They
  // come last and leave the last word's rest free, where a subclass's own bytes go when it
  // declares them first.
  const BaseProps* props_;  // shared with other components (sharedProps_), or its own block
  Component* parent_;
  Form* owner_;  // null once it has left the session, and for question boxes
  // The children as a list through the children themselves: most controls have none, and a
  // vector would give every parent a heap block of its own.
  Component* firstChild_ = nullptr;
  Component* nextSibling_ = nullptr;
  std::uint32_t id_;
  PropMask dirty_ = 0;
  bool sent_ : 1 = false;         // the browser has it
  bool queued_ : 1 = false;       // on the session's list of changed components
  bool dying_ : 1 = false;        // being discarded with its form
  bool sharedProps_ : 1 = false;  // props_ is a shared copy
};

// A font as the protocol writes it: only what differs from the parent's.
Json describeFont(const Font& f);

inline bool has(PropMask mask, int prop) {
  return (mask >> prop) & 1U;
}
inline constexpr PropMask kAllProps = ~PropMask{0};

}  // namespace ui
