// The methods whose files are still to come answer 501 Not Implemented; each goes from here
// when its own file defines it.
#include "Methods.h"

namespace dav {

namespace {

http::Response notImplemented(DavRequest& request) {
  return plainAnswer(request, 501, "This method is not available yet.\n");
}

}  // namespace

http::Response proppatch(DavRequest& request) {
  return notImplemented(request);
}
http::Response lock(DavRequest& request) {
  return notImplemented(request);
}
http::Response unlock(DavRequest& request) {
  return notImplemented(request);
}

}  // namespace dav
