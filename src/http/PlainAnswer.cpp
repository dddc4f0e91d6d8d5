/*
 * Builds a plain-text response; the body goes in before prepare_payload, which takes the
 * Content-Length from it.
 */
#include "PlainAnswer.h"

#include <utility>

namespace http {

StringResponse plainAnswer(bhttp::status status, std::string body) {
  StringResponse response{status, 11};
  response.set(bhttp::field::content_type, kPlainText);
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

}  // namespace http
