// What every request of the WebDAV door shares: the store, the files folder, the process's
// settings and sign-in defences, the threads that run the methods, and the cache of verified
// credentials. One per process, made by the `serve` wiring and kept alive by the routes.
#pragma once

#include "CredentialCache.h"

#include "app/ServerModule.h"
#include "http/StaticFiles.h"
#include "store/ConnectionPool.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace dav {

// The path the door answers below; requests reach it as "/dav" and "/dav/...".
inline constexpr std::string_view kMountPath = "/dav";

struct DavSettings {
  // How long a verified password is taken without a new argon2id check, and how many such
  // sign-ins are kept at most (the least recently used go first).
  std::chrono::seconds credentialTtl{300};
  std::size_t credentialCapacity = 10000;
};

struct DavServices {
  // `module` outlives the door (the `serve` command owns both); `workers` runs the methods.
  DavServices(const app::TUniServerModule& module, boost::asio::any_io_executor workers,
              const DavSettings& settings);

  const app::TUniServerModule& module;
  std::shared_ptr<store::ConnectionPool> database;
  std::filesystem::path filesFolder;
  // Where PUT bodies arrive before they are placed: this process's own temporary folder, on the
  // files folder's file system (below the same root), so that placing them is a hard link.
  std::filesystem::path arrivals;
  boost::asio::any_io_executor workers;
  CredentialCache credentials;
  // The stored files as files/ sends them: Range, ETag and the conditional requests.
  http::StaticFiles files;
  // The WWW-Authenticate value of every 401.
  std::string challenge;
};

}  // namespace dav
