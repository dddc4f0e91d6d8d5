/*
 * Routes requests at the mount to their handlers. A request with a text body is posted to a worker
 * thread, where answer() looks up its method, reads its target, has the caller signed in and lets
 * runRequest() call the method's handler; uploads go to Puts instead. A step that fails sends its
 * own answer and the later steps do not run.
 */
#include "DavDoor.h"

#include "DavRequest.h"
#include "DavSignIn.h"
#include "Methods.h"
#include "Put.h"
#include "RequestError.h"
#include "XmlReader.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace dav {

namespace bhttp = http::bhttp;

namespace {

// The largest body of a text method: an XML body as large as the reader takes, with room for
// the whitespace a client may add around it.
constexpr std::uint64_t kTextBodyLimit = XmlLimits{}.maxBytes + 4096;

// Gives null for a verb without a row in the table, which answer() turns into a 405 with an Allow
// header.
const Method* methodOf(bhttp::verb verb) {
  const auto table = methodTable();
  const auto found =
      std::ranges::find_if(table, [verb](const Method& method) { return method.verb == verb; });
  return found == table.end() ? nullptr : &*found;
}

http::Response methodNotAllowed(const http::RequestHeader& header) {
  auto response = http::textResponse(header, bhttp::status::method_not_allowed,
                                     "text/plain; charset=utf-8", "Not a WebDAV method here.\n");
  response.set(bhttp::field::allow, allowedMethods());
  return response;
}

http::Response refusal(const http::RequestHeader& header, const RequestError& error) {
  return http::textResponse(header, bhttp::int_to_status(error.status()),
                            "text/plain; charset=utf-8", std::string(error.what()) + "\n");
}

}  // namespace

void DavDoor::install(http::Router& router, std::shared_ptr<DavDoor> door) {
  http::TextRoute route{[door](http::StringRequest&& request, http::Responder responder) {
                          // Request and responder move into shared pointers so that the posted
                          // task, and later the sign-in callback, can hold them after this handler
                          // has returned.
                          auto held = std::make_shared<http::StringRequest>(std::move(request));
                          auto out = std::make_shared<http::Responder>(std::move(responder));
                          boost::asio::post(door->services_->workers,
                                            [door, held, out] { door->answer(held, out); });
                        },
                        kTextBodyLimit};
  const http::UploadRoute puts = Puts::route(std::make_shared<Puts>(door->services_));
  // Both spellings of the mount get the same two handlers, and all of them share one Puts.
  for (const std::string& path : {std::string(kMountPath), std::string(kMountPath) + "/"}) {
    router.text(path, route);
    router.upload(path, puts);
  }
}

void DavDoor::answer(const std::shared_ptr<http::StringRequest>& request,
                     const std::shared_ptr<http::Responder>& responder) {
  const http::RequestHeader& header = request->base();
  const Method* method = methodOf(header.method());
  if (!method) return responder->send(methodNotAllowed(header));
  DavPath path;
  // The target is read before runRequest() and its handlers for exceptions come into play, so a
  // refused path has to be caught and answered here.
  try {
    path = parseDavPath(http::toStd(header.target()), kMountPath);
  } catch (const RequestError& error) {
    return responder->send(refusal(header, error));
  }
  // Method and path are settled first, so a request that fails on either is answered without a
  // sign-in. The callback moves `path` out of its capture and must therefore run only once.
  signIn(*services_, header, responder->clientAddress(),
         [door = shared_from_this(), request, responder, method,
          path = std::move(path)](SignedIn signedIn) mutable {
           // A Response here is the refusal, sent as it stands; otherwise the variant holds the
           // account's name.
           if (auto* answer = std::get_if<http::Response>(&signedIn)) {
             return responder->send(std::move(*answer));
           }
           // `caller` and `signedIn` stay alive until runRequest() returns, which matters because
           // the DavRequest built there only refers to the client address and the account name.
           const Caller caller{responder->clientAddress(), responder->viaHttps(),
                               responder->pathPrefix()};
           responder->send(runRequest(*door->services_, request->base(), request->body(),
                                      std::get<std::string>(signedIn), caller, std::move(path),
                                      method->handle));
         });
}

}  // namespace dav
