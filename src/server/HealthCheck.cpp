#include "server/HealthCheck.h"

#include "store/Statements.h"
#include "ui/Json.h"
#include "ui/Random.h"

#include <boost/asio/post.hpp>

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
         boost::asio::post(
             check->workers_, [check, header = request.base(),
                               out = std::make_shared<http::Responder>(std::move(responder))] {
               const Result result = check->run();
               const ui::Json body = {{"status", result.healthy() ? "ok" : "failing"},
                                      {"checks",
                                       {{"database", result.database ? "ok" : "failing"},
                                        {"root", result.root ? "ok" : "failing"}}}};
               auto response = http::textResponse(
                   header,
                   result.healthy() ? bhttp::status::ok : bhttp::status::service_unavailable,
                   "application/json", body.dump() + "\n");
               response.set(bhttp::field::cache_control, "no-store");
               out->send(std::move(response));
             });
       },
       0});
}

HealthCheck::Result HealthCheck::run() const {
  return {databaseAnswers(), rootWritable()};
}

bool HealthCheck::databaseAnswers() const {
  try {
    database_->borrow()->query(store::sql::kProbe);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Uploads arrive in cache/ and are stored in files/: a small file made and removed in temp/,
// the root's scratch folder, shows the disk takes writes, and the other two must let us add
// files.
bool HealthCheck::rootWritable() const {
  const std::filesystem::path probe = root_ / "temp" / ("healthz-" + ui::randomHex(8));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, "1", 1) == 1;
  const bool closed = ::close(fd) == 0;
  const bool removed = ::unlink(probe.c_str()) == 0;
  return written && closed && removed && ::access((root_ / "files").c_str(), W_OK) == 0 &&
         ::access((root_ / "cache").c_str(), W_OK) == 0;
}

}  // namespace server
