// GET /healthz: whether this process can serve, for load balancers and monitors. Answers 200
// when the database answers a statement and would take a write, and the root's folders take
// writes, else 503; the body is a small JSON of the checks. Starts no session. A check that
// starts failing, or fails for another reason than before, logs `health_failing` with why.
#pragma once

#include "http/Router.h"
#include "store/ConnectionPool.h"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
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

  // Each check's failure: why it failed, or empty when it passed.
  struct Result {
    std::string database;
    std::string root;
    bool healthy() const { return database.empty() && root.empty(); }
  };
  // Runs the checks on the calling thread; may wait for a connection of the pool.
  Result run() const;

 private:
  std::string databaseProblem() const;
  std::string rootProblem() const;
  // Logs each failure that the previous answer did not have.
  void logChanges(const Result& result);

  std::shared_ptr<store::ConnectionPool> database_;
  std::filesystem::path root_;
  boost::asio::any_io_executor workers_;
  std::mutex logged_;
  Result lastLogged_;
};

}  // namespace server
