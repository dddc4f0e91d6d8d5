/*
 * Turns a request's JSON into Event values and refuses malformed input by throwing ProtocolError.
 * The body is parsed under a nesting limit; the event list then goes through typed field readers.
 * An absent field gets a default, while one of the wrong type fails the whole list.
 */
#include "Event.h"

#include "Protocol.h"

#include <limits>

namespace ui {

namespace {

// A field's name as error texts quote it.
std::string quoted(std::string_view key) {
  return "'" + std::string(key) + "'";
}

template <class T>
T number(const Json& e, std::string_view key, T fallback) {
  auto it = e.find(key);
  if (it == e.end()) return fallback;
  if (!it->is_number_integer()) throw ProtocolError(quoted(key) + " is not an integer");
  auto v = it->get<std::int64_t>();
  // Checked before the cast, which would wrap: as a 32-bit unsigned id, -1 would become 4294967295
  // and 4294967296 would become 0.
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
    throw ProtocolError(quoted(key) + " is out of range");
  }
  return static_cast<T>(v);
}

std::string text(const Json& e, std::string_view key) {
  auto it = e.find(key);
  if (it == e.end()) return {};
  if (!it->is_string()) throw ProtocolError(quoted(key) + " is not a string");
  return it->get<std::string>();
}

// The field that carries an event's text, by event type.
std::string_view textKey(const std::string& type) {
  if (type == event::kAnswer) return field::kButton;
  if (type == event::kCell) return field::kField;
  if (type == event::kUploaded) return field::kToken;
  return field::kText;
}

}  // namespace

Json parseRequestBody(std::string_view body) {
  return Json::parse(body, [](int depth, Json::parse_event_t event, const Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost value opens at depth 0, so with a limit of 3, depths 0 to 2 pass and the
    // fourth level throws before it is built.
    if (opens && depth >= kMaxBodyDepth) {
      throw ProtocolError("the body nests deeper than " + std::to_string(kMaxBodyDepth) +
                          " levels");
    }
    // True keeps the parsed value; false would drop it from the result.
    return true;
  });
}

std::vector<Event> parseEvents(const Json& events) {
  if (!events.is_array()) throw ProtocolError(quoted(field::kEvents) + " is not a list");
  if (events.size() > kMaxEventsPerRequest) {
    throw ProtocolError("too many events in one request: " + std::to_string(events.size()) +
                        ", at most " + std::to_string(kMaxEventsPerRequest));
  }
  std::vector<Event> out;
  out.reserve(events.size());
  for (const Json& e : events) {
    if (!e.is_object()) throw ProtocolError("an event is not an object");
    Event ev;
    // Read first, because the type decides which fields supply the text and the row below.
    ev.type = text(e, field::kEventType);
    if (ev.type.empty()) throw ProtocolError("an event has no type " + quoted(field::kEventType));
    ev.id = number<std::uint32_t>(e, field::kId, 0);
    ev.text = text(e, textKey(ev.type));
    // The default is -1 because 0 is a valid row.
    ev.row = number<std::int64_t>(e, ev.type == event::kRows ? field::kFrom : field::kRow, -1);
    ev.count = number<std::int64_t>(e, field::kCount, 0);
    ev.width = number<int>(e, field::kWidth, 0);
    ev.height = number<int>(e, field::kHeight, 0);
    out.push_back(std::move(ev));
  }
  return out;
}

}  // namespace ui
