// The one error of the WebDAV door's parsers: what was wrong with a request, and the status
// that answers it.
#pragma once

#include <stdexcept>
#include <string>

namespace dav {

class RequestError : public std::runtime_error {
 public:
  // `status` is the HTTP status the server answers with: 400 for a malformed header or body,
  // 413 for a body past its cap, 502 for a Destination on another server or outside the mount.
  RequestError(unsigned status, const std::string& message)
      : std::runtime_error(message), status_(status) {}

  unsigned status() const { return status_; }

 private:
  unsigned status_;
};

}  // namespace dav
