// Fuzzes the event request's body as the event route reads it: the JSON parse and the list of
// events. Whatever the bytes, the route must get events or an exception that it answers 400.
#include "FuzzSupport.h"

#include "ui/Event.h"
#include "ui/Pages.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const ui::EventRequest request = ui::parseEventRequest(fuzz::bytesOf(data, size));
    require(request.seq > 0, "a request read has a positive sequence number");
    require(request.events.size() <= ui::kMaxEventsPerRequest, "no more events than allowed");
    for (const ui::Event& event : request.events) {
      require(!event.type.empty(), "every event has a type");
    }
  } catch (const std::exception& e) {
    // The 400 answer carries the reason, which may quote the body's bytes.
    (void)ui::toJsonText({{"error", e.what()}});
  }
  return 0;
}
