/*
 * Keeps the widget tree, the property blocks behind it and the record of what changed since the
 * browser was last told. Setters compare first, write through ownProps() and end in changed(),
 * which sets a bit in dirty_ and puts the component on its session's list; describe() and tree()
 * then turn the state into JSON, and markSent() clears the record. A property block is either the
 * component's own or a counted copy shared by all sessions, and sharedProps_ decides how it is let
 * go.
 */
#include "Component.h"

#include "Form.h"
#include "Interned.h"
#include "ui/protocol/Event.h"
#include "ui/protocol/Protocol.h"
#include "ui/session/Session.h"

#include "base/Mutex.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace ui {

struct Look {
  Font font;
  std::optional<Color> color;
  bool operator==(const Look&) const = default;
};

}  // namespace ui

template <>
struct std::hash<ui::Look> {
  std::size_t operator()(const ui::Look& look) const noexcept {
    return ui::hashOfFields(look.font, look.color);
  }
};

// Name and look enter as the interned pointers, just as the defaulted equality compares them. The
// switches are packed one bit each: visible, enabled and anchored left and top gives 1 + 2 + 8 +
// 16 = 27.
template <>
struct std::hash<ui::BaseProps> {
  std::size_t operator()(const ui::BaseProps& p) const noexcept {
    const unsigned flags = (p.visible ? 1U : 0U) | (p.enabled ? 2U : 0U) |
                           (p.handCursor ? 4U : 0U) | (p.anchors.left ? 8U : 0U) |
                           (p.anchors.top ? 16U : 0U) | (p.anchors.right ? 32U : 0U) |
                           (p.anchors.bottom ? 64U : 0U);
    return ui::hashOfFields(p.name, p.look, p.left, p.top, p.width, p.height, flags);
  }
};

namespace ui {

namespace {

// The shared copies of base properties, each with the number of components that hold it. A
// copy goes when its last holder lets go, so that the values a session makes at run time (its
// page's size as the browser reports it) stay only while a session holds them. In shards, so
// that sessions that start or end at the same time seldom wait for each other.
class SharedBaseProps {
 public:
  static const BaseProps& acquire(const BaseProps& props) {
    const std::size_t hash = std::hash<BaseProps>{}(props);
    Shard& shard = shardOf(hash);
    const base::MutexLock lock(shard.mutex);
    auto [it, added] = shard.holders.try_emplace(props, 0);
    ++it->second;
    // The reference points at the map's own key, which keeps its address when the map rehashes, so
    // it holds until the matching release().
    return it->first;
  }
  // Must be called once per acquire(), with values that are still held: the find is not checked.
  // The caller may pass the stored key itself, so `props` may be gone on return.
  static void release(const BaseProps& props) {
    const std::size_t hash = std::hash<BaseProps>{}(props);
    Shard& shard = shardOf(hash);
    const base::MutexLock lock(shard.mutex);
    auto it = shard.holders.find(props);
    if (--it->second == 0) shard.holders.erase(it);
  }

 private:
  struct Shard {
    base::Mutex mutex;
    std::unordered_map<BaseProps, std::size_t> holders GUARDED_BY(mutex);
  };
  static constexpr std::size_t kShards = 16;
  // The shard follows from the values alone, so acquire() and release() of equal properties meet
  // under the same lock: hash 35 goes to shard 35 % 16 = 3.
  static Shard& shardOf(std::size_t hash) {
    static std::array<Shard, kShards> shards;
    return shards[hash % kShards];
  }
};

BaseProps* newProps(const std::string& name) {
  auto* props = new BaseProps;
  props->name = &interned(name);
  props->look = &interned(Look{});
  return props;
}

}  // namespace

Json describeFont(const Font& f) {
  Json j = Json::object();
  if (!f.family.empty()) j["family"] = f.family;
  if (f.px > 0) j["px"] = f.px;
  if (f.bold) j["bold"] = true;
  if (f.italic) j["italic"] = true;
  if (f.color) j["color"] = *f.color;
  return j;
}

// Marks itself with the session directly, since changed() asks session(), which needs an owner,
// and a component made without a parent has none here.
Component::Component(Session& session, Component* parent, std::string name)
    : props_(newProps(name)),
      parent_(parent),
      owner_(parent ? &parent->owner() : nullptr),
      id_(session.enroll()) {
  if (parent_) parent_->appendChild(this);
  session.markDirty(*this);
}

Component::~Component() {
  // A null owner means that there is nothing left to leave: a form or box has already done it in
  // its own destructor.
  if (owner_) leave(owner_->session());
  if (sharedProps_) {
    SharedBaseProps::release(*props_);
  } else {
    delete props_;
  }
}

BaseProps& Component::ownProps() {
  if (sharedProps_) {
    const BaseProps* shared = props_;
    // Copied before the release, which may destroy the shared block when this was its last holder.
    props_ = new BaseProps(*shared);
    sharedProps_ = false;
    SharedBaseProps::release(*shared);
  }
  // Its own block, made here or in the constructor, and not const.
  return const_cast<BaseProps&>(*props_);
}

void Component::shareProps() {
  if (sharedProps_) return;
  const BaseProps* own = props_;
  // acquire() copies the values if no equal block exists, so the own block can be deleted only
  // afterwards.
  props_ = &SharedBaseProps::acquire(*own);
  sharedProps_ = true;
  delete own;
}

Session& Component::session() const {
  return owner_->Form::session();
}

void Component::leave(Session& session) {
  // Whatever still lies here belongs to another form (a control moved in): it goes home, or,
  // while the whole session goes, it only forgets this parent.
  for (Component* child : children()) {
    // children() returned a separate list, so setParent() may relink the siblings during this
    // loop.
    bool goesHome = !session.tearingDown() && child->owner_ != owner_ && child->owner_ &&
                    !child->owner_->dying_;
    if (goesHome) {
      child->setParent(*child->owner_);
    } else {
      // With no parent, the child's own leave() later skips detachChild() and does not touch this
      // component once it is gone.
      child->parent_ = nullptr;
    }
  }
  if (parent_) parent_->detachChild(this);
  session.withdraw(*this);
  owner_ = nullptr;
}

std::vector<Component*> Component::children() const {
  std::vector<Component*> out;
  for (Component* c = firstChild_; c; c = c->nextSibling_) out.push_back(c);
  return out;
}

void Component::appendChild(Component* child) {
  Component** end = &firstChild_;
  while (*end) end = &(*end)->nextSibling_;
  *end = child;
  child->nextSibling_ = nullptr;
}

void Component::detachChild(Component* child) {
  // Walks the links rather than the nodes, so the first child needs no case of its own; a child
  // not in the list changes nothing.
  for (Component** link = &firstChild_; *link; link = &(*link)->nextSibling_) {
    if (*link == child) {
      *link = child->nextSibling_;
      child->nextSibling_ = nullptr;
      return;
    }
  }
}

// True only below a dying root: the root itself gets false, as does a control whose topmost parent
// is staying.
bool Component::inDyingTree() const {
  const Component* c = this;
  while (c->parent_) c = c->parent_;
  return c->dying_ && c != this;
}

void Component::scrollIntoView() {
  session().queueOp({{field::kOp, op::kReveal}, {field::kId, id()}});
}

void Component::setParent(Component& parent) {
  if (&parent == parent_) return;
  // A component has a single nextSibling_, so it must be out of the old list before it is appended
  // to the new one.
  if (parent_) parent_->detachChild(this);
  parent_ = &parent;
  parent.appendChild(this);
  changed(kParent);
}

void Component::setBounds(int left, int top, int width, int height) {
  setLeft(left);
  setTop(top);
  setWidth(width);
  setHeight(height);
}

const Look& Component::look() const {
  return *props_->look;
}

void Component::setLook(const Look& look) {
  // Interned looks are shared, so a change points this component at another look and never edits
  // the present one.
  ownProps().look = &interned(look);
}

const Font& Component::font() const {
  return look().font;
}

const std::optional<Color>& Component::color() const {
  return look().color;
}

void Component::setFont(const Font& f) {
  if (look().font == f) return;
  setLook(Look{f, look().color});
  changed(kFont);
}

void Component::setColor(std::optional<Color> c) {
  if (look().color == c) return;
  setLook(Look{look().font, std::move(c)});
  changed(kColor);
}

void Component::setFontColor(const Color& c) {
  Font f = look().font;
  f.color = c;
  setFont(f);
}

void Component::setFontSize(double points) {
  Font f = look().font;
  f.setPoints(points);
  setFont(f);
}

void Component::changed(int prop) {
  Session& s = session();
  if (s.tearingDown()) return;
  // One bit per property number, so repeated changes merge: kWidth is 3 and sets 8.
  dirty_ |= PropMask{1} << prop;
  s.markDirty(*this);
}

Json Component::describe(PropMask mask) const {
  Json props = Json::object();
  writeProps(props, mask);
  return props;
}

Json Component::tree() const {
  Json kids = Json::array();
  for (const Component* child = firstChild_; child; child = child->nextSibling_) {
    // A child the browser has is left out with everything below it.
    if (!child->sent_) kids.push_back(child->tree());
  }
  Json node = {{field::kId, id_},
               {field::kType, type()},
               {field::kName, name()},
               {field::kProps, describe(kAllProps)}};
  if (!kids.empty()) node[field::kKids] = std::move(kids);
  return node;
}

// Takes the same path as tree(), so exactly what that wrote is marked. Children sent earlier are
// passed over and keep their pending dirty_ bits.
void Component::markSent() {
  sent_ = true;
  dirty_ = 0;
  for (Component* child = firstChild_; child; child = child->nextSibling_) {
    if (!child->sent_) child->markSent();
  }
}

void Component::writeProps(Json& out, PropMask mask) const {
  if (has(mask, kParent)) out[prop::kParent] = parent_ ? Json(parent_->id()) : Json(nullptr);
  if (has(mask, kLeft)) out[prop::kLeft] = props_->left;
  if (has(mask, kTop)) out[prop::kTop] = props_->top;
  if (has(mask, kWidth)) out[prop::kWidth] = props_->width;
  if (has(mask, kHeight)) out[prop::kHeight] = props_->height;
  if (has(mask, kVisible)) out[prop::kVisible] = props_->visible;
  if (has(mask, kEnabled)) out[prop::kEnabled] = props_->enabled;
  if (has(mask, kAnchors)) out[prop::kAnchors] = props_->anchors.text();
  if (has(mask, kFont)) out[prop::kFont] = describeFont(look().font);
  if (has(mask, kColor)) {
    // An unset colour is written as null, which tells a removed colour from one that is not in the
    // mask.
    out[prop::kColor] = look().color ? Json(*look().color) : Json(nullptr);
  }
  if (has(mask, kCursor)) {
    out[prop::kCursor] = props_->handCursor ? Json("pointer") : Json(nullptr);
  }
}

void Component::handle(const Event& event) {
  if (event.type == event::kClick) {
    click();
  }
}

bool Component::reachable() const {
  // Follows parent_, not the owner, so a control moved to another form is judged by where it is
  // shown.
  for (const Component* c = this; c; c = c->parent_) {
    if (!c->visible() || !c->enabled()) return false;
  }
  return true;
}

}  // namespace ui
