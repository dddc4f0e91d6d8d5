// The log line of a route's handler that threw.
#pragma once

#include "http/Message.h"

#include <string_view>

namespace http {

// Logs the exception being handled: which part of handling `request` (`what`) threw, and why.
// Call it only from inside a catch block.
void reportFailure(std::string_view what, const RequestHeader& request);

}  // namespace http
