// The head of an answer as it goes on the wire: the status line, the fields and the empty line
// that ends them, as Beast's serializer writes them, but into one string of the connection's.
#pragma once

#include "http/Message.h"

#include <span>
#include <string>
#include <string_view>

namespace http {

using ResponseHeader = bhttp::response_header<Fields>;

// A field that the server puts on every answer, in place of any of that name the answer has.
struct StampedField {
  std::string_view name;
  std::string_view value;
};

// Appends the head to `out`, whose room the caller keeps from one answer to the next, with the
// stamped fields after its own.
void appendHead(const ResponseHeader& head, std::span<const StampedField> stamped,
                std::string& out);

}  // namespace http
