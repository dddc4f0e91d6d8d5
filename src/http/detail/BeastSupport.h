// What Beast 1.74 does for whole messages only, done for a header read on its own.
#pragma once

#include "http/Message.h"

namespace http {

// Whether the client asked to keep the connection open, by the rules Beast applies to whole
// messages only: HTTP/1.1 unless "Connection: close", HTTP/1.0 only with "keep-alive".
inline bool keepsAlive(const RequestHeader& request) {
  const auto connection = request.find(bhttp::field::connection);
  if (request.version() < 11) {
    return connection != request.end() &&
           bhttp::token_list{connection->value()}.exists("keep-alive");
  }
  return connection == request.end() || !bhttp::token_list{connection->value()}.exists("close");
}

}  // namespace http
