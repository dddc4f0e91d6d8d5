#include "Methods.h"

namespace dav {

namespace bhttp = http::bhttp;

// The same answer for every path of the tree, so that it tells nothing of what is there: the
// classes (1 and 2: locks), the methods, and the header Microsoft's clients look for before they
// take a server for a WebDAV one.
http::Response options(DavRequest& request) {
  http::Response response = emptyAnswer(request, 200);
  auto& message = std::get<http::StringResponse>(response);
  message.set("DAV", "1, 2");
  message.set("MS-Author-Via", "DAV");
  message.set(bhttp::field::allow, allowedMethods());
  return response;
}

}  // namespace dav
