// The WebDAV door's routes: "/dav" and everything below it. Each request is signed in
// (DavSignIn.h), its target read into a path below the mount (DavPath.h), and then answered by
// its method (Methods.h) on the worker threads, with a connection of the store's pool of its own
// while it runs. WebDAV keeps no session and sets no cookie: any server of a cluster answers any
// request alike.
#pragma once

#include "DavServices.h"

#include "http/Router.h"

#include <memory>

namespace dav {

class DavDoor : public std::enable_shared_from_this<DavDoor> {
 public:
  explicit DavDoor(std::shared_ptr<DavServices> services) : services_(std::move(services)) {}

  // Adds "/dav" and "/dav/" to the router; the router keeps the door alive.
  static void install(http::Router& router, std::shared_ptr<DavDoor> door);

 private:
  // Runs on a worker thread.
  void answer(const std::shared_ptr<http::StringRequest>& request,
              const std::shared_ptr<http::Responder>& responder);

  std::shared_ptr<DavServices> services_;
};

}  // namespace dav
