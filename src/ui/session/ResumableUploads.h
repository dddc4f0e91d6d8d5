// The resumable uploads in progress, by id: whose each is, and the file its bytes go into.
//
// An id is 128 random bits in hex, so that nobody guesses another's. An upload that no request
// has named for the expiry, or whose session has ended, is removed with its file by sweep().
// Any thread may call any member.
#pragma once

#include "Hex128.h"

#include "base/Mutex.h"
#include "http/PartialUpload.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class ResumableUploads {
 public:
  struct Upload {
    std::string id;
    SessionId session;
    std::uint32_t uploaderId = 0;  // the session's file upload control
    std::string name;              // the file's name as the client gave it
    std::unique_ptr<http::PartialUpload> file;
    // While a request adds to it, however long that takes, the upload does not expire.
    std::atomic<bool> appending = false;
  };

  explicit ResumableUploads(std::chrono::seconds expiry) : expiry_(expiry) {}

  // Each upload holds its file open: a session has at most this many at once.
  static constexpr std::size_t kMostPerSession = 16;

  // Adds an upload under a new id, which it returns with the upload; null, removing the file,
  // when the session has kMostPerSession already.
  std::shared_ptr<Upload> add(SessionId session, std::uint32_t uploaderId, std::string name,
                              std::unique_ptr<http::PartialUpload> file);
  // The upload with that id, its expiry restarted; null when there is none.
  std::shared_ptr<Upload> find(std::string_view id);
  // Takes the upload with that id out of the table (its file stays); null when there is none,
  // so that of two callers only one gets it.
  std::shared_ptr<Upload> take(std::string_view id);
  // When the upload expires unless named again (now, when it has gone).
  std::chrono::system_clock::time_point expires(const Upload& upload) const;
  std::size_t size() const;

  // Removes, with their files, the uploads not named for the expiry (unless one is `appending`)
  // and those of the sessions that `live` says have ended. Does nothing when the last sweep is more
  // recent than a quarter of the expiry (at most a minute): call it as often as is convenient.
  void sweep(const std::function<bool(const SessionId&)>& live);

 private:
  struct Entry {
    std::shared_ptr<Upload> upload;
    std::chrono::steady_clock::time_point named;
  };

  const std::chrono::seconds expiry_;
  mutable base::Mutex mutex_;
  std::map<std::string, Entry, std::less<>> uploads_ GUARDED_BY(mutex_);
  std::chrono::steady_clock::time_point lastSweep_ GUARDED_BY(mutex_);
};

}  // namespace ui
