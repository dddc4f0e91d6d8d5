// The head of an answer as it goes on the wire: the status line, the fields and the empty line
// that ends them, as Beast's serializer writes them, but into one string of the connection's.
#pragma once

#include "Message.h"

#include <string>

namespace http {

using ResponseHeader = bhttp::response_header<Fields>;

// Appends the head to `out`, whose room the caller keeps from one answer to the next.
void appendHead(const ResponseHeader& head, std::string& out);

}  // namespace http
