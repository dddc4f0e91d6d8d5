#include "Event.h"

#include "PlainJson.h"
#include "Protocol.h"

#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace ui {

namespace {

// A field's name as error texts quote it.
std::string quoted(std::string_view key) {
  return "'" + std::string(key) + "'";
}

// A value of the body as far as the reading of a request looks at it.
struct Value {
  enum class Kind { absent, string, integer, unsignedInteger, other };
  Kind kind = Kind::absent;
  std::string text;         // of a string
  std::int64_t number = 0;  // of an integer; an unsigned one beyond the signed range wraps
  bool isInteger() const { return kind == Kind::integer || kind == Kind::unsignedInteger; }
};

// The fields of an event, by their place in kEventFields.
enum EventField {
  kType,
  kId,
  kText,
  kButton,
  kField,
  kToken,
  kRow,
  kFrom,
  kCount,
  kWidth,
  kHeight
};
constexpr std::array<std::string_view, 11> kEventFields = {
    field::kEventType, field::kId,   field::kText,  field::kButton, field::kField, field::kToken,
    field::kRow,       field::kFrom, field::kCount, field::kWidth,  field::kHeight};

std::optional<EventField> eventFieldOf(std::string_view key) {
  for (std::size_t i = 0; i < kEventFields.size(); ++i) {
    if (kEventFields[i] == key) return static_cast<EventField>(i);
  }
  return std::nullopt;
}

using EventValues = std::array<Value, kEventFields.size()>;

template <class T>
T number(const EventValues& values, EventField which, T fallback) {
  const Value& v = values[which];
  if (v.kind == Value::Kind::absent) return fallback;
  if (!v.isInteger()) {
    throw ProtocolError(quoted(kEventFields[which]) + " is not an integer");
  }
  if (v.number < std::numeric_limits<T>::min() || v.number > std::numeric_limits<T>::max()) {
    throw ProtocolError(quoted(kEventFields[which]) + " is out of range");
  }
  return static_cast<T>(v.number);
}

std::string text(EventValues& values, EventField which) {
  Value& v = values[which];
  if (v.kind == Value::Kind::absent) return {};
  if (v.kind != Value::Kind::string) {
    throw ProtocolError(quoted(kEventFields[which]) + " is not a string");
  }
  return std::move(v.text);
}

// The field that carries an event's text, by event type.
EventField textField(const std::string& type) {
  if (type == event::kAnswer) return kButton;
  if (type == event::kCell) return kField;
  if (type == event::kUploaded) return kToken;
  return kText;
}

Event toEvent(EventValues& values) {
  Event ev;
  ev.type = text(values, kType);
  if (ev.type.empty()) throw ProtocolError("an event has no type " + quoted(field::kEventType));
  ev.id = number<std::uint32_t>(values, kId, 0);
  ev.text = text(values, textField(ev.type));
  ev.row = number<std::int64_t>(values, ev.type == event::kRows ? kFrom : kRow, -1);
  ev.count = number<std::int64_t>(values, kCount, 0);
  ev.width = number<int>(values, kWidth, 0);
  ev.height = number<int>(values, kHeight, 0);
  return ev;
}

// Reads a body as nlohmann's parser walks it (its SAX interface), keeping only what a request
// carries: no tree of the whole body is built. What is wrong with the request is told once the
// body has parsed, so that a body that is no JSON is told as such, whatever else is wrong. The
// last of two fields of one name counts, as in a tree.
class RequestReader {
 public:
  bool null() { return scalar(Value::Kind::other); }
  bool boolean(bool) { return scalar(Value::Kind::other); }
  bool number_integer(std::int64_t v) { return scalar(Value::Kind::integer, {}, v); }
  bool number_unsigned(std::uint64_t v) {
    return scalar(Value::Kind::unsignedInteger, {}, static_cast<std::int64_t>(v));
  }
  bool number_float(double, const std::string&) { return scalar(Value::Kind::other); }
  bool string(std::string& v) { return scalar(Value::Kind::string, v); }
  bool binary(Json::binary_t&) { return scalar(Value::Kind::other); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name);
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

  EventRequest finish();

 private:
  // What an open object or list is to the request.
  enum class Role { body, events, event, other };
  // Where a value stands.
  enum class Place { top, topField, listItem, eventField, elsewhere };
  enum class TopField { sid, seq, events, other };

  Place where() const;
  bool scalar(Value::Kind kind, std::string_view text = {}, std::int64_t number = 0);
  bool open(bool object);
  bool close();
  void startEvents(bool list);
  void endEvent();

  std::array<Role, kMaxBodyDepth> open_{};
  int depth_ = 0;
  bool bodyIsObject_ = false;
  TopField topField_ = TopField::other;
  std::optional<EventField> eventField_;
  std::optional<std::string> sid_;
  std::optional<std::uint64_t> seq_;
  enum class Events { absent, list, other } events_ = Events::absent;
  std::size_t eventCount_ = 0;
  std::vector<Event> read_;
  std::optional<std::string> badEvent_;  // what is wrong with the first event that is
  EventValues event_;                    // of the event being read
};

RequestReader::Place RequestReader::where() const {
  if (depth_ == 0) return Place::top;
  switch (open_[depth_ - 1]) {
    case Role::body:
      return Place::topField;
    case Role::events:
      return Place::listItem;
    case Role::event:
      return eventField_ ? Place::eventField : Place::elsewhere;
    case Role::other:
      break;
  }
  return Place::elsewhere;
}

bool RequestReader::key(std::string& name) {
  if (open_[depth_ - 1] == Role::body) {
    topField_ = name == field::kSid      ? TopField::sid
                : name == field::kSeq    ? TopField::seq
                : name == field::kEvents ? TopField::events
                                         : TopField::other;
  } else if (open_[depth_ - 1] == Role::event) {
    eventField_ = eventFieldOf(name);
  }
  return true;
}

// A value that is no object or list, or one that is (of the kind "other").
bool RequestReader::scalar(Value::Kind kind, std::string_view text, std::int64_t number) {
  switch (where()) {
    case Place::top:
      break;
    case Place::topField:
      if (topField_ == TopField::sid) {
        sid_ = kind == Value::Kind::string ? std::optional(std::string(text)) : std::nullopt;
      }
      if (topField_ == TopField::seq) {
        seq_ = kind == Value::Kind::unsignedInteger
                   ? std::optional(static_cast<std::uint64_t>(number))
                   : std::nullopt;
      }
      if (topField_ == TopField::events) startEvents(false);
      break;
    case Place::listItem:
      if (++eventCount_ <= kMaxEventsPerRequest && !badEvent_) {
        badEvent_ = "an event is not an object";
      }
      break;
    case Place::eventField:
      event_[*eventField_] = Value{kind, std::string(text), number};
      break;
    case Place::elsewhere:
      break;
  }
  return true;
}

bool RequestReader::open(bool object) {
  if (depth_ >= kMaxBodyDepth) {
    throw ProtocolError("the body nests deeper than " + std::to_string(kMaxBodyDepth) + " levels");
  }
  const Place place = where();
  Role role = Role::other;
  if (place == Place::top) {
    bodyIsObject_ = object;
    if (object) role = Role::body;
  } else if (place == Place::topField && topField_ == TopField::events && !object) {
    startEvents(true);
    role = Role::events;
  } else if (place == Place::listItem && object) {
    ++eventCount_;
    event_ = {};
    role = Role::event;
  } else {
    scalar(Value::Kind::other);
  }
  open_[depth_++] = role;
  eventField_.reset();
  return true;
}

bool RequestReader::close() {
  const Role closed = open_[--depth_];
  if (closed == Role::event) endEvent();
  // The value of a field of an event has ended: its next name is yet to come.
  eventField_.reset();
  return true;
}

// `events` anew: of two fields of that name the last counts.
void RequestReader::startEvents(bool list) {
  events_ = list ? Events::list : Events::other;
  eventCount_ = 0;
  read_.clear();
  badEvent_.reset();
}

void RequestReader::endEvent() {
  if (eventCount_ > kMaxEventsPerRequest || badEvent_) return;
  try {
    read_.push_back(toEvent(event_));
  } catch (const ProtocolError& e) {
    badEvent_ = e.what();
  }
}

EventRequest RequestReader::finish() {
  if (!bodyIsObject_) throw ProtocolError("the body is not an object");
  if (!sid_) throw ProtocolError("no " + quoted(field::kSid));
  if (!seq_ || *seq_ == 0) throw ProtocolError(quoted(field::kSeq) + " is not a positive integer");
  if (events_ == Events::other) throw ProtocolError(quoted(field::kEvents) + " is not a list");
  if (eventCount_ > kMaxEventsPerRequest) {
    throw ProtocolError("too many events in one request: " + std::to_string(eventCount_) +
                        ", at most " + std::to_string(kMaxEventsPerRequest));
  }
  if (badEvent_) throw ProtocolError(*badEvent_);
  return {std::move(*sid_), *seq_, std::move(read_)};
}

}  // namespace

EventRequest parseEventRequest(std::string_view body) {
  RequestReader reader;
  if (!PlainJson(body, reader).read()) {
    reader = RequestReader();
    Json::sax_parse(body, &reader);
  }
  return reader.finish();
}

}  // namespace ui
