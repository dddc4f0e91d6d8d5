// Fuzzes the event request's body as the event route reads it: the JSON parse and the list of
// events. Whatever the bytes, the route must get events or an exception that it answers 400.
#include "FuzzSupport.h"

#include "ui/Event.h"
#include "ui/Pages.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const ui::Json body = ui::parseRequestBody(fuzz::bytesOf(data, size));
    if (!body.is_object()) return 0;
    for (const ui::Event& event : ui::parseEvents(body.value("events", ui::Json::array()))) {
      require(!event.type.empty(), "every event has a type");
    }
  } catch (const std::exception& e) {
    // The 400 answer carries the reason, which may quote the body's bytes.
    (void)ui::toJsonText({{"error", e.what()}});
  }
  return 0;
}
