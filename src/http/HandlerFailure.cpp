/*
 * Logs the exception now being handled to stderr, with the request's method and its path without
 * the query.
 */
#include "HandlerFailure.h"

#include "BeastSupport.h"

#include <exception>
#include <iostream>

namespace http {

void reportFailure(std::string_view what, const RequestHeader& request) {
  std::string_view reason = "unknown exception";
  try {
    // Rethrowing recovers the exception's type; outside a catch block this would end the program.
    throw;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  std::cerr << "http: " << what << " for " << request.method_string() << ' '
            << targetPath(toStd(request.target())) << " failed: " << reason << '\n';
}

}  // namespace http
