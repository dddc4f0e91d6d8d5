// Serves the files folder under files/<category>/<stored name>, to those who may see the entry
// that names the file (catalogue::accessOf): everybody when it is shared, else a session of the
// same browser signed in as its owner. Anything else, a file that no entry names included, is
// answered 404. Every answer but those of a shared entry is marked `Cache-Control: private` and
// `Vary: Cookie`. A download, a GET answered from the file's first byte, is logged as `downloaded`
// (at info).
#pragma once

#include "catalogue/Catalogue.h"
#include "http/Router.h"
#include "http/StaticFiles.h"
#include "store/ConnectionPool.h"
#include "ui/session/SessionRegistry.h"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

class CatalogueFiles : public std::enable_shared_from_this<CatalogueFiles> {
 public:
  // Lookups run on `workers`, each on a connection borrowed from `database`.
  CatalogueFiles(std::filesystem::path filesFolder, std::shared_ptr<store::ConnectionPool> database,
                 const ui::SessionRegistry& sessions, boost::asio::any_io_executor workers);

  // Adds "/files/" to the router; the router keeps this object alive.
  static void install(http::Router& router, std::shared_ptr<CatalogueFiles> files);

  // Whom the browser fetches the entry's file as: nothing when it may not, else the name of
  // one of its sessions signed in as the owner, or for a shared entry the first name it is
  // signed in as (empty when none). `browserKeys`: all the request carries
  // (ui::WebApp::browserKeysOf).
  std::optional<std::string> fetchedAs(const catalogue::Entry& entry,
                                       const std::vector<ui::BrowserKey>& browserKeys) const;

 private:
  http::Response answer(const http::RequestHeader& request, const std::string& client);
  std::optional<catalogue::Entry> lookup(const std::string& category,
                                         const std::string& storedName);

  std::shared_ptr<store::ConnectionPool> database_;
  const ui::SessionRegistry& sessions_;
  boost::asio::any_io_executor workers_;
  http::StaticFiles files_;
};

}  // namespace server
