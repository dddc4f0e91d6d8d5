// Fuzzes the event request's body as the event route reads it: the quick reading of plain JSON,
// the JSON parse and the list of events. Whatever the bytes, the route must get a request or an
// exception that it answers 400; and what the quick reading takes, it must read as nlohmann's
// parser does.
#include "FuzzSupport.h"

#include "ui/protocol/Event.h"
#include "ui/protocol/PlainJson.h"
#include "ui/session/Pages.h"

#include <string>

using fuzz::require;

namespace {

// Writes down what a SAX handler is told.
struct Told {
  std::string log;
  bool null() { return add("n"); }
  bool boolean(bool b) { return add(b ? "t" : "f"); }
  bool number_integer(std::int64_t v) { return add("i" + std::to_string(v)); }
  bool number_unsigned(std::uint64_t v) { return add("u" + std::to_string(v)); }
  bool number_float(double, const std::string& text) { return add("d" + text); }
  bool string(std::string& s) { return add("s" + s); }
  bool binary(ui::Json::binary_t&) { return add("b"); }
  bool start_object(std::size_t) { return add("{"); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool key(std::string& name) { return add("k" + name); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return add("error");
  }
  bool add(const std::string& what) {
    log += what + '\n';
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytesOf(data, size);
  try {
    const ui::EventRequest request = ui::parseEventRequest(text);
    require(request.seq > 0, "a request read has a positive sequence number");
    require(request.events.size() <= ui::kMaxEventsPerRequest, "no more events than allowed");
    for (const ui::Event& event : request.events) {
      require(!event.type.empty(), "every event has a type");
    }
  } catch (const std::exception& e) {
    // The 400 answer carries the reason, which may quote the body's bytes.
    (void)ui::toJsonText({{"error", e.what()}});
  }
  Told quick, full;
  if (ui::PlainJson(text, quick).read()) {
    ui::Json::sax_parse(text, &full);
    require(quick.log == full.log, "plain JSON reads as nlohmann's parser reads it");
  }
  return 0;
}
