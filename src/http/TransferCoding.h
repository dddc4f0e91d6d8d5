// How a request's Transfer-Encoding frames its body (RFC 9112 6.1 and 6.3).
//
// Beast reads a body as chunked only when "chunked" is the last coding and comes only once;
// any other list it passes over, taking the body by Content-Length or as absent. A proxy in
// front that reads the same list otherwise would then forward as one request's body bytes
// that run here as the next request. So the server reads a body under Transfer-Encoding only
// when the list is exactly "chunked", and answers anything else and closes.
#pragma once

#include "Message.h"

namespace http {

enum class TransferFraming {
  none,         // no Transfer-Encoding: the body goes by Content-Length, or there is none
  chunked,      // the one coding "chunked", as Beast reads it
  unsupported,  // codings before a last "chunked": where the body ends is known, not its bytes
  faulty,       // where the body ends cannot be known: another last coding, "chunked" more than
                // once, an empty list, or HTTP/1.0 (which has no Transfer-Encoding)
};

// The framing that the Transfer-Encoding fields of `request`, taken together in order, give.
// Codings are compared without case; a coding with parameters is not "chunked".
TransferFraming transferFramingOf(const RequestHeader& request);

}  // namespace http
