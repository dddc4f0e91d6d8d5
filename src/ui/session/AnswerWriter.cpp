/*
 * Gathers what a request changes, mostly as component ids, and turns it into one ordered list of
 * operations. Ids are looked up only when the answer is written, so a component destroyed
 * meanwhile is skipped. Creates and sets are built before the flushes run, and rows taken during a
 * flush count against this answer's room, which is refilled afterwards.
 */
#include "AnswerWriter.h"

#include "Session.h"
#include "ui/Form.h"
#include "ui/protocol/Protocol.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// Whether a component not yet in the browser is created now, as the root of a subtree: a
// shown form, a question box, or a control added to something the browser has.
bool createsNow(Component& c) {
  if (c.parent()) return false;
  auto* form = dynamic_cast<Form*>(&c);
  return !form || form->visible();
}

}  // namespace

AnswerWriter::AnswerWriter(std::size_t maxRows, std::size_t maxRowBytes)
    : maxRows_(maxRows), maxRowBytes_(maxRowBytes), rowsLeft_(maxRows), bytesLeft_(maxRowBytes) {}

void AnswerWriter::markDirty(Component& c) {
  if (c.queued_) return;
  c.queued_ = true;
  dirty_.push_back(c.id_);
}

void AnswerWriter::requestFlush(const Component& c) {
  if (std::find(flushes_.begin(), flushes_.end(), c.id_) == flushes_.end()) {
    flushes_.push_back(c.id_);
  }
}

void AnswerWriter::removed(std::uint32_t id) {
  removed_.push_back(id);
}

void AnswerWriter::queueOp(Json op) {
  miscOps_.push_back(std::move(op));
}

bool AnswerWriter::takeRow(std::size_t bytes) {
  if (rowsLeft_ == 0) return false;
  // An untouched byte budget admits a row of any size. With room for 100 bytes, a first row of 250
  // is taken and leaves 0, the std::min keeping the unsigned count from wrapping; a 1-byte row
  // after it is refused.
  if (bytes > bytesLeft_ && bytesLeft_ < maxRowBytes_) return false;
  bytesLeft_ -= std::min(bytes, bytesLeft_);
  --rowsLeft_;
  return true;
}

Answer AnswerWriter::write(const Session& session, const std::function<bool(Component&)>& flush) {
  Answer answer;
  Json creates = Json::array(), sets = Json::array();
  for (std::uint32_t id : std::exchange(dirty_, {})) {
    Component* c = session.find(id);
    if (!c) continue;
    c->queued_ = false;
    if (!c->sent_) {
      // A component that fails this test stays unsent and has left the queue, so it needs another
      // markDirty() to be considered again.
      if (createsNow(*c) || (c->parent_ && c->parent_->sent_)) {
        creates.push_back({{field::kOp, op::kCreate}, {field::kTree, c->tree()}});
        c->markSent();
      }
    } else if (c->dirty_) {
      sets.push_back(
          {{field::kOp, op::kSet}, {field::kId, id}, {field::kProps, c->describe(c->dirty_)}});
      c->dirty_ = 0;
    }
    c->shareProps();
  }
  // The loop walks the list swapped out, so an unfinished component can be put back for the next
  // answer without disturbing the iteration.
  for (std::uint32_t id : std::exchange(flushes_, {})) {
    Component* c = session.find(id);
    if (c && !flush(*c)) flushes_.push_back(id);
  }
  rowsLeft_ = maxRows_;
  bytesLeft_ = maxRowBytes_;
  Json& ops = answer.ops;
  for (auto& op : creates) ops.push_back(std::move(op));
  for (auto& op : sets) ops.push_back(std::move(op));
  for (std::uint32_t id : std::exchange(removed_, {}))
    ops.push_back({{field::kOp, op::kRemove}, {field::kId, id}});
  for (auto& op : std::exchange(miscOps_, Json())) ops.push_back(std::move(op));
  return answer;
}

}  // namespace ui
