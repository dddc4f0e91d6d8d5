/*
 * Runs a signed-in request's method and builds the answers methods give. runRequest() borrows a
 * connection, gathers everything into a DavRequest that mostly refers to objects its caller owns,
 * calls the method and turns exceptions into responses. The header helpers read from that request,
 * and the answer helpers take from it the header they reply to.
 */
#include "DavRequest.h"

#include "Multistatus.h"

#include "RequestError.h"

#include "base/Ascii.h"
#include "base/Log.h"
#include "store/StoreError.h"

namespace dav {

namespace bhttp = http::bhttp;

RequestOrigin DavRequest::origin() const {
  // The host is a view into the request's header, so the result must not outlive the request.
  return {viaHttps ? "https" : "http", headerValue(bhttp::field::host)};
}

std::string_view DavRequest::headerValue(bhttp::field name) const {
  const auto found = header.find(name);
  // An absent header and a blank one both give an empty view, so callers cannot tell them apart.
  return found == header.end() ? std::string_view{} : base::trim(http::toStd(found->value()));
}

std::string_view DavRequest::headerValue(std::string_view name) const {
  const auto found = header.find(http::toBeast(name));
  return found == header.end() ? std::string_view{} : base::trim(http::toStd(found->value()));
}

http::Response runRequest(DavServices& services, const http::RequestHeader& header,
                          std::string_view body, const std::string& account, const Caller& caller,
                          DavPath path, const std::function<http::Response(DavRequest&)>& method) {
  const std::string_view name = http::toStd(header.method_string());
  try {
    // Borrowed inside the try, so that a StoreError thrown here also becomes a 503. The handle is
    // destroyed when the block is left, so a method's response must not depend on the connection.
    auto database = services.database->borrow();
    DavRequest request{.header = header,
                       .body = body,
                       .account = account,
                       .client = caller.client,
                       .mount = caller.pathPrefix + std::string(kMountPath),
                       .viaHttps = caller.viaHttps,
                       .path = std::move(path),
                       .database = *database,
                       .services = services};
    return method(request);
  } catch (const RequestError& error) {
    // A RequestError's text goes to the client, whereas the two handlers below log the details and
    // send a fixed sentence. The std::exception handler has to stay last, or it would catch what
    // the more specific ones are for.
    return http::textResponse(header, bhttp::int_to_status(error.status()),
                              "text/plain; charset=utf-8", std::string(error.what()) + "\n");
  } catch (const store::StoreError& error) {
    base::log(base::LogLevel::warn, "dav_store_failed",
              {{"method", name}, {"message", error.what()}});
    return http::textResponse(header, bhttp::status::service_unavailable,
                              "text/plain; charset=utf-8",
                              "The catalogue cannot be reached; try again shortly.\n");
  } catch (const std::exception& error) {
    base::log(base::LogLevel::error, "dav_failed", {{"method", name}, {"message", error.what()}});
    return http::textResponse(header, bhttp::status::internal_server_error,
                              "text/plain; charset=utf-8", "Internal error.\n");
  }
}

http::Response plainAnswer(const DavRequest& request, unsigned status, std::string text) {
  return http::textResponse(request.header, bhttp::int_to_status(status),
                            "text/plain; charset=utf-8", std::move(text));
}

http::Response emptyAnswer(const DavRequest& request, unsigned status) {
  // Version and keep-alive follow the request. The explicit length of 0 tells a client on a kept
  // connection that no body follows.
  const http::Framing framing(request.header);
  http::StringResponse response{bhttp::int_to_status(status), framing.version};
  response.keep_alive(framing.keepAlive);
  response.content_length(0);
  return response;
}

http::Response xmlAnswer(const DavRequest& request, unsigned status, std::string body) {
  return http::textResponse(request.header, bhttp::int_to_status(status), kXmlContentType,
                            std::move(body));
}

http::Response multistatusAnswer(const DavRequest& request, std::string body) {
  return xmlAnswer(request, 207, std::move(body));
}

http::Response errorAnswer(const DavRequest& request, unsigned status,
                           std::string_view precondition, std::span<const DavPath> paths) {
  // Passes the request's mount, not kMountPath, so the hrefs in the error body carry a proxy's
  // prefix as the client needs them.
  return xmlAnswer(request, status, errorBody(precondition, paths, request.mount));
}

}  // namespace dav
