/*
 * Holds the uploads in a table under one mutex, each with the steady-clock time a request last
 * named it. add() and find() set that time, expires() turns it into a wall-clock date, and sweep()
 * drops entries by it. Entries share ownership with callers, so an upload taken or swept out stays
 * valid for a request still holding it.
 */
#include "ResumableUploads.h"

#include "Random.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

namespace {
constexpr std::chrono::seconds kMostSweepInterval{60};
}  // namespace

std::shared_ptr<ResumableUploads::Upload> ResumableUploads::add(
    SessionId session, std::uint32_t uploaderId, std::string name,
    std::unique_ptr<http::PartialUpload> file) {
  base::MutexLock lock(mutex_);
  // Counted under the same lock as the insertion, so two requests of one session cannot both take
  // its last place.
  const auto held = std::count_if(uploads_.begin(), uploads_.end(), [&](const auto& entry) {
    return entry.second.upload->session == session;
  });
  if (static_cast<std::size_t>(held) >= kMostPerSession) {
    file->remove();
    return nullptr;
  }
  auto upload = std::make_shared<Upload>();
  upload->id = randomHex(16);
  upload->session = session;
  upload->uploaderId = uploaderId;
  upload->name = std::move(name);
  upload->file = std::move(file);
  uploads_.emplace(upload->id, Entry{upload, std::chrono::steady_clock::now()});
  return upload;
}

std::shared_ptr<ResumableUploads::Upload> ResumableUploads::find(std::string_view id) {
  base::MutexLock lock(mutex_);
  auto it = uploads_.find(id);
  if (it == uploads_.end()) return nullptr;
  it->second.named = std::chrono::steady_clock::now();
  return it->second.upload;
}

std::shared_ptr<ResumableUploads::Upload> ResumableUploads::take(std::string_view id) {
  base::MutexLock lock(mutex_);
  auto it = uploads_.find(id);
  if (it == uploads_.end()) return nullptr;
  std::shared_ptr<Upload> upload = std::move(it->second.upload);
  uploads_.erase(it);
  return upload;
}

std::chrono::system_clock::time_point ResumableUploads::expires(const Upload& upload) const {
  const auto now = std::chrono::system_clock::now();
  base::MutexLock lock(mutex_);
  auto it = uploads_.find(upload.id);
  if (it == uploads_.end()) return now;
  const auto idle = std::chrono::steady_clock::now() - it->second.named;
  // Idle time is measured on the steady clock, which clock adjustments do not move, and only the
  // remainder is put on the wall clock: an expiry of 3600 s after 600 s idle gives now plus 3000
  // s.
  return now + std::chrono::duration_cast<std::chrono::system_clock::duration>(expiry_ - idle);
}

std::size_t ResumableUploads::size() const {
  base::MutexLock lock(mutex_);
  return uploads_.size();
}

void ResumableUploads::sweep(const std::function<bool(const SessionId&)>& live) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<Upload>> gone;
  {
    base::MutexLock lock(mutex_);
    // An expiry of 120 s allows a sweep every 30 s; one of 600 s would give 150 s and is capped at
    // 60 s.
    if (now - lastSweep_ < std::min<std::chrono::seconds>(expiry_ / 4, kMostSweepInterval)) {
      return;
    }
    lastSweep_ = now;
    for (auto it = uploads_.begin(); it != uploads_.end();) {
      const Upload& upload = *it->second.upload;
      const bool idle = now - it->second.named > expiry_ && !upload.appending;
      // A session that has ended loses its uploads even while one is appending. live() runs with
      // mutex_ held, so it must not call back into this table.
      if (idle || !live(upload.session)) {
        gone.push_back(std::move(it->second.upload));
        it = uploads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: unlinking may wait on the disk. A writer still at work fails its commit.
  for (const auto& upload : gone) upload->file->remove();
}

}  // namespace ui
