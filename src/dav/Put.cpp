#include "Put.h"

#include "DavRequest.h"
#include "DavSignIn.h"
#include "PutTarget.h"
#include "RequestError.h"
#include "Tree.h"
#include "WriteCheck.h"

#include "app/ActivityLog.h"
#include "base/Log.h"
#include "catalogue/Entries.h"
#include "catalogue/StoredCopies.h"
#include "catalogue/StoredNames.h"

#include <sodium.h>
#include <boost/asio/post.hpp>

#include <sys/statvfs.h>

#include <charconv>
#include <fstream>

namespace dav {

namespace bhttp = http::bhttp;
namespace fs = std::filesystem;

namespace {

// The body's length as announced: its Content-Length, or for a chunked body the length macOS
// Finder announces beside it (X-Expected-Entity-Length); 0 when neither says.
std::uint64_t announcedLength(const http::RequestHeader& header) {
  auto text = header[bhttp::field::content_length];
  if (text.empty()) text = header["X-Expected-Entity-Length"];
  std::uint64_t length = 0;
  std::from_chars(text.data(), text.data() + text.size(), length);
  return length;
}

// Whether `length` more bytes leave the reserve free where the body arrives and where it is
// kept. A file system whose free space cannot be read is not held against the body: its writes
// report what is wrong.
bool roomFor(std::uint64_t length, const DavServices& services) {
  const std::uint64_t reserve = services.module.config().freeSpaceReserve;
  for (const fs::path& folder : {services.arrivals, services.filesFolder}) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) continue;
    const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (available < length || available - length < reserve) return false;
  }
  return true;
}

std::string arrivalName() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return std::string(hex) + ".put";
}

// A new entry changes who is in its collection; a replaced one only itself.
std::optional<http::Response> refusedLockedPut(DavRequest& request, const EntryTarget& target) {
  const std::string path = lockPath(target.path);
  const LockedWrite write{.path = path, .members = false, .membership = !target.replaced};
  return refusedWrite(request, path, {&write, 1});
}

// The checks a PUT passes before its body is read: the target, the size limit, the room.
std::optional<http::Response> refusalOf(DavRequest& request) {
  const Resolution resolution = resolve(request.database, request.account, request.path);
  auto target = entryTarget(request, resolution);
  if (auto* refusal = std::get_if<http::Response>(&target)) return std::move(*refusal);
  if (auto locked = refusedLockedPut(request, std::get<EntryTarget>(target))) return locked;
  const std::uint64_t length = announcedLength(request.header);
  const auto& limit = request.services.module.config().uploadSizeLimit;
  if (limit && length > *limit) {
    return plainAnswer(request, 413, "The file is larger than this server takes.\n");
  }
  if (!roomFor(length, request.services)) {
    return plainAnswer(request, 507, "The server has no room for the file.\n");
  }
  return std::nullopt;
}

app::EntryFacts factsOf(const catalogue::Upload& upload, const std::string& storedName) {
  return {upload.category, upload.title, storedName, upload.size};
}

// The file is placed under a stored name of its own, then the entry is written or pointed at
// it (catalogue/StoredCopies.h's order).
http::Response store(DavRequest& request, const fs::path& file, std::uint64_t bytes) {
  const Resolution resolution = resolve(request.database, request.account, request.path);
  auto found = entryTarget(request, resolution);
  if (auto* refusal = std::get_if<http::Response>(&found)) return std::move(*refusal);
  const EntryTarget& target = std::get<EntryTarget>(found);
  if (auto locked = refusedLockedPut(request, target)) return std::move(*locked);
  const auto now = request.services.module.now();
  const std::string category(target.category->key);
  catalogue::prepareCategoryFolder(request.services.filesFolder, category);
  auto copy = catalogue::PlacedCopy::place(request.services.filesFolder, file, category,
                                           catalogue::lowerExtension(target.title), now);
  if (!copy) return plainAnswer(request, 507, "The file could not be stored.\n");
  const std::string storedName = copy->storedName();
  catalogue::Upload upload{.title = target.title,
                           .size = std::to_string(bytes),
                           .category = category,
                           .owner = request.account,
                           .date = catalogue::entryTime(now)};
  if (target.replaced) {
    if (!catalogue::replaceUpload(request.database, std::move(*copy), upload,
                                  {target.replaced->id, target.replaced->storedName})) {
      return plainAnswer(request, 409, "The file went while it was being written.\n");
    }
    app::logEntryEventOf(request.client, "replaced", request.account, factsOf(upload, storedName));
    return emptyAnswer(request, 204);
  }
  catalogue::addUploadIn(request.database, std::move(*copy), upload, target.folderId);
  app::logEntryEventOf(request.client, "uploaded", request.account, factsOf(upload, storedName));
  http::Response response = emptyAnswer(request, 201);
  if (target.path != request.path) {
    std::get<http::StringResponse>(response).set(bhttp::field::location,
                                                 hrefOf(target.path, request.mount));
  }
  return response;
}

http::Response writeFailed(http::Framing framing, std::error_code error) {
  if (error == std::errc::file_too_large) {
    return http::textResponse(framing, bhttp::status::payload_too_large,
                              "text/plain; charset=utf-8",
                              "The file is larger than this server takes.\n");
  }
  const bool full = error == std::errc::no_space_on_device || error.value() == EDQUOT;
  return http::textResponse(
      framing, full ? bhttp::status::insufficient_storage : bhttp::status::internal_server_error,
      "text/plain; charset=utf-8",
      full ? "The server ran out of room for the file.\n" : "The file could not be written.\n");
}

}  // namespace

http::Response putEmpty(DavRequest& request) {
  std::error_code ec;
  fs::create_directories(request.services.arrivals, ec);
  const fs::path file = request.services.arrivals / arrivalName();
  if (ec || !std::ofstream(file)) return writeFailed(request.header, ec);
  http::Response answer = store(request, file, 0);
  fs::remove(file, ec);
  return answer;
}

http::UploadRoute Puts::route(const std::shared_ptr<Puts>& puts) {
  http::UploadRoute route;
  route.takesChunkedPut = true;
  route.accept = [puts](const http::RequestHeader& header, const http::UploadRoute::Sender& sender,
                        http::UploadRoute::Decide decide) {
    puts->accept(std::make_shared<http::RequestHeader>(header), sender, decide);
  };
  route.complete = [puts](const http::RequestHeader& header, const fs::path& file,
                          std::uint64_t bytes, http::Responder responder) {
    puts->complete(std::make_shared<http::RequestHeader>(header), file, bytes,
                   std::make_shared<http::Responder>(std::move(responder)));
  };
  route.aborted = [puts](const http::RequestHeader&, const fs::path& file) {
    puts->takeArrival(file);
  };
  route.failed = [puts](const http::RequestHeader& header, std::error_code error) {
    // The connection has removed the file; its arrival is found by no later call.
    return writeFailed(header, error);
  };
  return route;
}

void Puts::accept(const std::shared_ptr<http::RequestHeader>& header,
                  const http::UploadRoute::Sender& sender,
                  const http::UploadRoute::Decide& decide) {
  boost::asio::post(services_->workers, [self = shared_from_this(), header, sender, decide] {
    try {
      parseDavPath(http::toStd(header->target()), kMountPath);
    } catch (const RequestError& error) {
      return decide(
          {{},
           http::textResponse(*header, bhttp::int_to_status(error.status()),
                              "text/plain; charset=utf-8", std::string(error.what()) + "\n"),
           {}});
    }
    signIn(*self->services_, *header, sender.clientAddress,
           [self, header, sender, decide](SignedIn signedIn) {
             if (auto* answer = std::get_if<http::Response>(&signedIn)) {
               return decide({{}, std::move(*answer), {}});
             }
             self->admit(header, sender, std::get<std::string>(signedIn), decide);
           });
  });
}

void Puts::admit(const std::shared_ptr<http::RequestHeader>& header,
                 const http::UploadRoute::Sender& sender, const std::string& account,
                 const http::UploadRoute::Decide& decide) {
  bool admitted = false;
  http::Response answer = runRequest(
      *services_, *header, {}, account, {sender.clientAddress, sender.viaHttps, sender.pathPrefix},
      parseDavPath(http::toStd(header->target()), kMountPath), [&](DavRequest& request) {
        if (auto refusal = refusalOf(request)) return std::move(*refusal);
        admitted = true;
        return emptyAnswer(request, 100);
      });
  if (!admitted) return decide({{}, std::move(answer), {}});
  std::error_code ec;
  fs::create_directories(services_->arrivals, ec);
  if (ec) {
    base::log(
        base::LogLevel::error, "upload_failed",
        {{"message", "cannot make the folder PUT bodies arrive in"}, {"reason", ec.message()}});
    return decide({{}, writeFailed(*header, ec), {}});
  }
  const fs::path file = services_->arrivals / arrivalName();
  addArrival(file, {account, sender, std::chrono::steady_clock::now()});
  // A chunked body announced no length to check: the limit caps it as it comes.
  const bool chunked = header->find(bhttp::field::content_length) == header->end();
  decide({file, {}, {}, chunked ? services_->module.config().uploadSizeLimit : std::nullopt});
}

void Puts::complete(const std::shared_ptr<http::RequestHeader>& header, const fs::path& file,
                    std::uint64_t bytes, const std::shared_ptr<http::Responder>& responder) {
  boost::asio::post(
      services_->workers, [self = shared_from_this(), header, file, bytes, responder] {
        const std::optional<Arrival> arrival = self->takeArrival(file);
        http::Response answer =
            arrival ? runRequest(*self->services_, *header, {}, arrival->account,
                                 {arrival->sender.clientAddress, arrival->sender.viaHttps,
                                  arrival->sender.pathPrefix},
                                 parseDavPath(http::toStd(header->target()), kMountPath),
                                 [&](DavRequest& request) { return store(request, file, bytes); })
                    : writeFailed(*header, std::make_error_code(std::errc::io_error));
        std::error_code ignored;
        fs::remove(file, ignored);  // the stored copy is a link of its own, or a copy
        responder->send(std::move(answer));
      });
}

void Puts::addArrival(const fs::path& file, Arrival arrival) {
  const auto old = arrival.since - std::chrono::hours(24);
  base::MutexLock lock(mutex_);
  std::erase_if(arrivals_, [old](const auto& held) { return held.second.since < old; });
  arrivals_.emplace(file.string(), std::move(arrival));
}

std::optional<Puts::Arrival> Puts::takeArrival(const fs::path& file) {
  base::MutexLock lock(mutex_);
  const auto found = arrivals_.find(file.string());
  if (found == arrivals_.end()) return std::nullopt;
  Arrival arrival = std::move(found->second);
  arrivals_.erase(found);
  return arrival;
}

}  // namespace dav
