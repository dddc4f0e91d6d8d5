// What a write lock is, as LOCK asks for it and lockdiscovery tells it.
#pragma once

#include "DavPath.h"

#include <chrono>
#include <optional>
#include <string>

namespace dav {

enum class LockScope { Exclusive, Shared };

struct ActiveLock {
  LockScope scope = LockScope::Exclusive;
  bool depthInfinity = false;  // the lock covers the collection's members too
  std::string owner;  // an XML fragment (contentFragment) as the LOCK gave it; may be empty
  std::optional<std::chrono::seconds> timeout;  // the time left; none for "Infinite"
  std::string token;                            // the lock token, an absolute URI
  DavPath root;                                 // the resource the LOCK named
};

}  // namespace dav
