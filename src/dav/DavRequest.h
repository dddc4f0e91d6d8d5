// One request of the WebDAV door as a method sees it, once the account has signed in: the
// header and body, who asks, the path it names, a connection of its own to the store, and the
// answers the methods give.
#pragma once

#include "DavPath.h"
#include "DavServices.h"

#include "http/Message.h"
#include "store/Database.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace dav {

struct DavRequest {
  const http::RequestHeader& header;
  std::string_view body;       // empty for PUT, whose body went to a file
  const std::string& account;  // the signed-in account's name as stored
  const std::string& client;   // the client's address, as the log names it
  // The mount as the client reaches it, for hrefs and Destination headers: "/dav", or behind a
  // proxy that passes its prefix, "/disk/dav".
  std::string mount;
  bool viaHttps = false;  // as the connection or a trusted proxy tells
  DavPath path;           // the request's target below the mount
  store::Database& database;
  DavServices& services;

  // The scheme and host the client used, to tell whether a Destination names this server.
  RequestOrigin origin() const;
  // The request's header `name`, trimmed; empty when absent.
  std::string_view headerValue(http::bhttp::field name) const;
  std::string_view headerValue(std::string_view name) const;
};

// Who sent a request, as the connection tells it.
struct Caller {
  std::string client;  // the client's address
  bool viaHttps = false;
  std::string pathPrefix;  // a trusted proxy's (http::Responder::pathPrefix)
};

// Borrows a connection of the store for the call, builds the request of the rest and runs
// `method` on it, on the calling thread; answers what `method` throws as Methods.h says
// (RequestError with its status, store::StoreError 503, anything else 500, logged).
http::Response runRequest(DavServices& services, const http::RequestHeader& header,
                          std::string_view body, const std::string& account, const Caller& caller,
                          DavPath path, const std::function<http::Response(DavRequest&)>& method);

// An answer with a plain-text body (a person reads it in a client's error box).
http::Response plainAnswer(const DavRequest& request, unsigned status, std::string text);
// An answer without a body: 201, 204 and the like.
http::Response emptyAnswer(const DavRequest& request, unsigned status);
// An answer with an XML body (Multistatus.h's documents), as application/xml in UTF-8.
http::Response xmlAnswer(const DavRequest& request, unsigned status, std::string body);
// 207 with a multistatus document.
http::Response multistatusAnswer(const DavRequest& request, std::string body);
// `status` with an error body naming the DAV: precondition (or postcondition) that failed, and
// the hrefs of `paths` inside it (the locked resources, for lock-token-submitted).
http::Response errorAnswer(const DavRequest& request, unsigned status,
                           std::string_view precondition, std::span<const DavPath> paths = {});

}  // namespace dav
