// The answer that a request of a session is writing: the components its events changed, those
// that add to the answer as it goes out (a grid's rows), those the browser must remove, other
// operations, and the room that grid rows still have in it. A session holds one and writes it
// out once the request's events have run; not thread-safe, as the session is not.
#pragma once

#include "ui/protocol/Json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Component;
class Session;

// What the browser gets for a request: operations to apply, or a whole page in place of the
// application (the farewell page).
struct Answer {
  Json ops = Json::array();
  std::optional<std::string> page;
};

class AnswerWriter {
 public:
  // The most rows of grids one answer carries, and the most bytes of JSON text they take.
  AnswerWriter(std::size_t maxRows, std::size_t maxRowBytes);

  // The component changed: it is created or updated with the answer. Once per answer.
  void markDirty(Component& c);
  // Has the component's beforeAnswer() add to the answer before it goes out; once however
  // often it asks.
  void requestFlush(const Component& c);
  // The browser's copy of the component with that id goes with the answer.
  void removed(std::uint32_t id);
  // An operation that goes to the browser after the property changes.
  void queueOp(Json op);

  // Whether grid rows have room left in the answer.
  bool roomForRows() const { return rowsLeft_ > 0; }
  // Takes a row of at most `bytes` of JSON text from the room left, unless it does not fit:
  // false then, and nothing taken. The first row of an answer fits whatever its size.
  bool takeRow(std::size_t bytes);

  // Writes the answer: the creates, the sets, what the flushed components add, the removals
  // and the other operations, in that order. `flush` runs one component's beforeAnswer() and
  // tells whether it has added all it asked to (else it is asked again with the next answer).
  // Components that `session` no longer has are passed over. Empties the writer and gives the
  // grids their room again.
  Answer write(const Session& session, const std::function<bool(Component&)>& flush);

 private:
  const std::size_t maxRows_;
  const std::size_t maxRowBytes_;
  std::vector<std::uint32_t> dirty_;
  std::vector<std::uint32_t> flushes_;
  std::vector<std::uint32_t> removed_;
  Json miscOps_;           // null until the first op: an empty array costs an allocation
  std::size_t rowsLeft_;   // the rows the grids may still send with this answer
  std::size_t bytesLeft_;  // and the bytes of JSON text those rows may still take
};

}  // namespace ui
