// The methods of the WebDAV door, one function each, and the table the door dispatches by.
//
// How a method plugs in: write `http::Response name(DavRequest& request)` in a file of its own
// (Propfind.cpp, CopyMove.cpp, ...), declare it below and add its row to methodTable() in
// Methods.cpp. The door calls it on a worker thread once the account has signed in and the
// target has been read into request.path; it may block on the store (request.database is its
// own connection for the call) and on the files folder. It throws RequestError for what was
// wrong with the request (answered with its status and message), store::StoreError when the
// store fails (503); anything else it throws is answered 500 and logged. Each answer comes from
// DavRequest.h's helpers, so that every body and status is written one way.
//
// What a method reads: resolve(request.database, request.account, request.path) (Tree.h) gives
// the resource the path names, with its entry or folder key (for dead properties and locks),
// whether the account may write it, and its lockPath() (the path the lock store keeps). The
// methods that are not written yet answer 501 from Unbuilt.cpp; a method's own file takes its
// definition from there.
//
// PUT is not in the table: its body streams into a file before the method runs (Put.h).
#pragma once

#include "DavRequest.h"

#include "http/Message.h"

#include <span>
#include <string_view>

namespace dav {

using MethodHandler = http::Response (*)(DavRequest&);

struct Method {
  http::bhttp::verb verb;
  MethodHandler handle;
};

// Every method of the table, in the order the Allow header lists them.
std::span<const Method> methodTable();
// The Allow header's value: the table's methods and PUT.
const std::string& allowedMethods();

http::Response options(DavRequest& request);
http::Response propfind(DavRequest& request);
http::Response proppatch(DavRequest& request);
http::Response getOrHead(DavRequest& request);
http::Response deleteMethod(DavRequest& request);
http::Response mkcol(DavRequest& request);
http::Response copyMethod(DavRequest& request);
http::Response moveMethod(DavRequest& request);
http::Response lock(DavRequest& request);
http::Response unlock(DavRequest& request);

}  // namespace dav
