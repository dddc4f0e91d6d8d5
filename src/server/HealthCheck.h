// GET /healthz: whether this process can serve, for load balancers and monitors. Answers 200
// when the database answers a statement and the root's folders take writes, else 503; the body
// is a small JSON of the checks. Starts no session.
#pragma once

#include "http/Router.h"
#include "store/ConnectionPool.h"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace server {

class HealthCheck {
 public:
  // The checks run on `workers`, the database's on a connection borrowed from `database`; the
  // root is the folder that holds files/, cache/ and temp/.
  HealthCheck(std::shared_ptr<store::ConnectionPool> database, std::filesystem::path root,
              boost::asio::any_io_executor workers);

  // Adds "/healthz" to the router; the router keeps this object alive.
  static void install(http::Router& router, std::shared_ptr<HealthCheck> check);

  struct Result {
    bool database = false;
    bool root = false;
    bool healthy() const { return database && root; }
  };
  // Runs the checks on the calling thread; may wait for a connection of the pool.
  Result run() const;

 private:
  bool databaseAnswers() const;
  bool rootWritable() const;

  std::shared_ptr<store::ConnectionPool> database_;
  std::filesystem::path root_;
  boost::asio::any_io_executor workers_;
};

}  // namespace server
