// One thing the visitor did, as the page posts it.
#pragma once

#include "Json.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct Event {
  std::string type = {};   // click, dblclick, change, timer, activate, close, answer, cell, rows,
                           // resize, uploaded
  std::uint32_t id = 0;    // the component it concerns
  std::string text = {};   // change: the edit's text; answer: the button; cell: the field;
                           // uploaded: the token
  std::int64_t row = -1;   // cell, dblclick on a grid; rows: first row wanted
  std::int64_t count = 0;  // rows: how many
  int width = 0, height = 0;  // resize
};

// A request body that is not a well-formed list of events.
struct ProtocolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most events one request may carry. The page sends together what happened while its
// previous request was out, each edit's changes as one, so a page gathers far fewer even while
// it waits for a slow answer; more is a client that is not the page. The page learns the limit
// from the runtime's settings and sends what is beyond it with its next request.
constexpr std::size_t kMaxEventsPerRequest = 1000;

// How deep a request body may nest: the protocol never nests deeper, and a deeply nested value
// would overflow the stack of whatever walks it.
inline constexpr int kMaxBodyDepth = 8;

// A request of events: {sid, seq, events}.
struct EventRequest {
  std::string sid;
  std::uint64_t seq = 0;
  std::vector<Event> events;
};

// Reads the body of a request of events. Throws Json::parse_error when it is not JSON, and
// ProtocolError naming what is wrong otherwise: it nests deeper than kMaxBodyDepth, is not an
// object, has no `sid` text or no positive `seq`, its `events` (when given) are not a list of
// well-formed events or more than kMaxEventsPerRequest.
EventRequest parseEventRequest(std::string_view body);

}  // namespace ui
