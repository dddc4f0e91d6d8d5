/*
 * Rethrows the exception in flight to learn its type, takes what() from a std::exception and a
 * fixed text for anything else, and logs one error line.
 */
#include "HandlerFailure.h"

#include "base/Log.h"

#include "http/Message.h"

#include <exception>

namespace http {

void reportFailure(std::string_view what, const RequestHeader& request) {
  std::string_view reason = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    // The view outlives this block because the caller's catch still holds the same exception
    // object.
    reason = e.what();
  } catch (...) {
  }
  base::log(base::LogLevel::error, "handler_failed",
            {{"message", std::string(what) + " failed"},
             {"method", toStd(request.method_string())},
             {"path", targetPath(toStd(request.target()))},
             {"reason", reason}});
}

}  // namespace http
