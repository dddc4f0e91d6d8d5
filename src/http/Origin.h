// Where a request comes from, as far as a browser says: for refusing requests that a page of
// another site makes the visitor's browser send.
#pragma once

#include "Message.h"

namespace http {

// Whether a browser marked the request as sent by a page of another origin. The `Origin`
// header decides when present: same origin when its host and port equal the request's `Host`
// (letters compared without case, a scheme's default port left out on both sides); "null" or
// anything unreadable is another origin. Without `Origin`, `Sec-Fetch-Site` decides: only
// "same-origin" and "none" (typed by the visitor) pass. A request with neither, as tools and
// older browsers send, is not cross-origin.
bool isCrossOrigin(const RequestHeader& request);

}  // namespace http
