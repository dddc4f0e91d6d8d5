/*
 * Answers /healthz by trying a database statement and a file write under the root, then reporting
 * the outcome as JSON with status 200 or 503. The route passes the work to a worker, where run
 * gathers one problem text per check, logChanges compares them with the previous answer's, and the
 * response goes out. An empty text means the check passed.
 */
#include "server/HealthCheck.h"

#include "base/Log.h"
#include "store/Statements.h"
#include "ui/protocol/Json.h"
#include "ui/session/Random.h"

#include <boost/asio/post.hpp>

#include <cerrno>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace server {

namespace bhttp = http::bhttp;

HealthCheck::HealthCheck(std::shared_ptr<store::ConnectionPool> database,
                         std::filesystem::path root, boost::asio::any_io_executor workers)
    : database_(std::move(database)), root_(std::move(root)), workers_(std::move(workers)) {}

void HealthCheck::install(http::Router& router, std::shared_ptr<HealthCheck> check) {
  router.text(
      "/healthz",
      {[check](http::StringRequest&& request, http::Responder responder) {
         // The checks can block on the pool and the disk, so they leave the thread that called the
         // handler. The header is copied and the responder moved along, as the handler's
         // parameters end with it.
         boost::asio::post(check->workers_, [check, header = request.base(),
                                             out = std::make_shared<http::Responder>(
                                                 std::move(responder))] {
           const Result result = check->run();
           check->logChanges(result);
           auto state = [](const std::string& problem) {
             return problem.empty() ? "ok" : "failing";
           };
           const ui::Json body = {
               {"status", result.healthy() ? "ok" : "failing"},
               {"checks", {{"database", state(result.database)}, {"root", state(result.root)}}}};
           auto response = http::textResponse(
               header, result.healthy() ? bhttp::status::ok : bhttp::status::service_unavailable,
               "application/json", body.dump() + "\n");
           // A cached answer would hide a later failure or recovery from the monitor.
           response.set(bhttp::field::cache_control, "no-store");
           out->send(std::move(response));
         });
       },
       0});
}

HealthCheck::Result HealthCheck::run() const {
  return {databaseProblem(), rootProblem()};
}

void HealthCheck::logChanges(const Result& result) {
  // Several workers may answer at once, and comparing with the last result and replacing it must
  // be one step.
  std::lock_guard lock(logged_);
  for (auto [check, now, before] : {std::tuple{"database", &result.database, &lastLogged_.database},
                                    std::tuple{"root", &result.root, &lastLogged_.root}}) {
    // The successive texts "", "A", "A", "B", "", "A" log the first A, the B and the last A:
    // storing the empty text too lets a returning failure log again.
    if (!now->empty() && *now != *before)
      base::log(base::LogLevel::warn, "health_failing", {{"check", check}, {"message", *now}});
    *before = *now;
  }
}

// A statement reads the tables; whether a write would succeed is asked without writing, so
// that the check neither waits for the writers' lock nor holds it up.
std::string HealthCheck::databaseProblem() const {
  try {
    const store::ConnectionPool::Lease connection = database_->borrow();
    connection->query(store::sql::kProbe);
    connection->verifyWritable();
    return {};
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Uploads arrive in cache/ and are stored in files/: a small file made and removed in temp/,
// the root's scratch folder, shows the disk takes writes, and the other two must let us add
// files.
std::string HealthCheck::rootProblem() const {
  auto failed = [](const std::string& what) { return what + ": " + std::strerror(errno); };
  const std::filesystem::path probe = root_ / "temp" / ("healthz-" + ui::randomHex(8));
  // O_EXCL refuses an existing name, and the random part keeps simultaneous probes apart. The name
  // stays out of the messages, or logChanges would take each repeat for a new failure.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return failed("cannot make a file in temp/");
  const bool written = ::write(fd, "1", 1) == 1;
  const bool closed = ::close(fd) == 0;
  // The file is closed and removed before the write's result is judged, so a failed write does not
  // leave it behind. By then errno may belong to a later call, so that message omits it.
  if (::unlink(probe.c_str()) != 0) return failed("cannot remove a file of temp/");
  if (!written || !closed) return "cannot write a file of temp/";
  if (::access((root_ / "files").c_str(), W_OK) != 0) return failed("files/ cannot be written");
  if (::access((root_ / "cache").c_str(), W_OK) != 0) return failed("cache/ cannot be written");
  return {};
}

}  // namespace server
