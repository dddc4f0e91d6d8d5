#include "DavRequest.h"

#include "Multistatus.h"

#include "base/Ascii.h"

namespace dav {

namespace bhttp = http::bhttp;

RequestOrigin DavRequest::origin() const {
  return {viaHttps ? "https" : "http", headerValue(bhttp::field::host)};
}

std::string_view DavRequest::headerValue(bhttp::field name) const {
  const auto found = header.find(name);
  return found == header.end() ? std::string_view{} : base::trim(http::toStd(found->value()));
}

std::string_view DavRequest::headerValue(std::string_view name) const {
  const auto found = header.find(http::toBeast(name));
  return found == header.end() ? std::string_view{} : base::trim(http::toStd(found->value()));
}

http::Response plainAnswer(const DavRequest& request, unsigned status, std::string text) {
  return http::textResponse(request.header, bhttp::int_to_status(status),
                            "text/plain; charset=utf-8", std::move(text));
}

http::Response emptyAnswer(const DavRequest& request, unsigned status) {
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
  return xmlAnswer(request, status, errorBody(precondition, paths, request.mount));
}

}  // namespace dav
