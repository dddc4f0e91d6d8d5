// PUT: a file into the tree, its body streamed to disk as the page's uploads are (the server's
// upload route: constant memory, any size), with the sign-in, the target and the limits
// (`--upload-size-limit`, the free-space reserve) checked before the first byte of the body is
// read. A chunked body (macOS Finder's) is checked by the length it announces in
// X-Expected-Entity-Length, and cut off with 413 where it passes the size limit.
//
// Where it goes: into a category of one's own or a folder in it, the file is an entry of that
// category and folder, titled as the name; at 我的文件/ itself, into the category the page's
// extension rule gives, at its top (the answer's Location says where). A name that is an
// entry already replaces that entry's stored file (catalogue::replaceUpload: the new file in
// place before the entry names it, the old one removed after, so the entry is never without a
// file). Refused: a collection (405), a place that is not there (409), anywhere below
// 公共资源, the mount and 我的文件's own level by another name than a file's, another's entry,
// a video-on-demand shortcut (403).
#pragma once

#include "DavRequest.h"
#include "DavServices.h"

#include "base/Mutex.h"
#include "http/Router.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace dav {

// Makes an empty entry at request.path as a PUT of no bytes does, with its refusals, locks
// checked, placement and log, and answers as it would (201, or 204 over an entry of that name,
// or the refusal): for a LOCK of a name that holds nothing (RFC 4918 7.3).
http::Response putEmpty(DavRequest& request);

class Puts : public std::enable_shared_from_this<Puts> {
 public:
  explicit Puts(std::shared_ptr<DavServices> services) : services_(std::move(services)) {}

  // The upload route of the mount; it keeps this object alive.
  static http::UploadRoute route(const std::shared_ptr<Puts>& puts);

 private:
  // Who a body that is arriving is for, by the file it arrives in. One whose file could not
  // be written (the route's `failed`, which names no file) goes a day later.
  struct Arrival {
    std::string account;
    http::UploadRoute::Sender sender;
    std::chrono::steady_clock::time_point since;
  };

  void accept(const std::shared_ptr<http::RequestHeader>& header,
              const http::UploadRoute::Sender& sender, const http::UploadRoute::Decide& decide);
  void admit(const std::shared_ptr<http::RequestHeader>& header,
             const http::UploadRoute::Sender& sender, const std::string& account,
             const http::UploadRoute::Decide& decide);
  void complete(const std::shared_ptr<http::RequestHeader>& header,
                const std::filesystem::path& file, std::uint64_t bytes,
                const std::shared_ptr<http::Responder>& responder);
  void addArrival(const std::filesystem::path& file, Arrival arrival) EXCLUDES(mutex_);
  std::optional<Arrival> takeArrival(const std::filesystem::path& file) EXCLUDES(mutex_);

  std::shared_ptr<DavServices> services_;
  base::Mutex mutex_;
  std::unordered_map<std::string, Arrival> arrivals_ GUARDED_BY(mutex_);
};

}  // namespace dav
