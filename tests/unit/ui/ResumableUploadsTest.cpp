// The table of resumable uploads: ids nobody guesses, one taker for each, and the sweep that
// removes the files of uploads left idle or whose session has ended.
#include "ui/session/Random.h"
#include "ui/session/ResumableUploads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ui::ResumableUploads;

// A folder with a random name, so that runs at the same time do not meet. Declare it before the
// table: locals are destroyed in reverse order, so the uploads go first and the folder after them.
struct Scratch {
  fs::path folder = fs::temp_directory_path() / ("resumable-" + ui::randomHex(8));
  Scratch() { fs::create_directories(folder); }
  ~Scratch() { fs::remove_all(folder); }
  std::unique_ptr<http::PartialUpload> file(const std::string& name) {
    return http::PartialUpload::create(folder / name, 10);
  }
};

ui::SessionId session() {
  return *ui::SessionId::parse(ui::randomHex(16));
}

TEST(ResumableUploads, IdsAreRandomAndEachUploadIsTakenOnce) {
  Scratch scratch;
  ResumableUploads uploads(std::chrono::hours(1));
  auto a = uploads.add(session(), 7, "a.bin", scratch.file("a"));
  auto b = uploads.add(session(), 7, "b.bin", scratch.file("b"));
  EXPECT_EQ(a->id.size(), 32U);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(uploads.find(a->id), a);
  // A little less than the full hour, because time has passed since add; hence the check against
  // 59 minutes.
  const auto expires = uploads.expires(*a) - std::chrono::system_clock::now();
  EXPECT_GT(expires, std::chrono::minutes(59));
  EXPECT_EQ(uploads.take(a->id), a);
  EXPECT_EQ(uploads.take(a->id), nullptr);
  EXPECT_EQ(uploads.find(a->id), nullptr);
  // Only b is left. The pointer a still keeps the taken upload alive, so its file can be looked at
  // below.
  EXPECT_EQ(uploads.size(), 1U);
  EXPECT_TRUE(fs::exists(a->file->path())) << "taking leaves the file to the taker";
}

// Each upload holds a descriptor: one page cannot take them all.
TEST(ResumableUploads, ASessionHoldsABoundedNumber) {
  Scratch scratch;
  ResumableUploads uploads(std::chrono::hours(1));
  const ui::SessionId busy = session();
  for (std::size_t i = 0; i < ResumableUploads::kMostPerSession; ++i) {
    ASSERT_TRUE(uploads.add(busy, 1, "a.bin", scratch.file(std::to_string(i))));
  }
  // The table owns the file from the call on, even when it refuses, so the caller has nothing to
  // clean up.
  EXPECT_EQ(uploads.add(busy, 1, "a.bin", scratch.file("over")), nullptr);
  EXPECT_FALSE(fs::exists(scratch.folder / "over")) << "the refused upload's file goes";
  // The limit counts per session: another one still gets a place while the busy one is full.
  EXPECT_TRUE(uploads.add(session(), 1, "a.bin", scratch.file("another")));
}

TEST(ResumableUploads, SweepRemovesTheUploadsOfEndedSessionsWithTheirFiles) {
  Scratch scratch;
  ResumableUploads uploads(std::chrono::hours(1));
  const ui::SessionId ended = session(), live = session();
  auto gone = uploads.add(ended, 1, "a.bin", scratch.file("a"));
  auto kept = uploads.add(live, 1, "b.bin", scratch.file("b"));
  // The sweep asks this function whether a session still lives. The expiry of an hour is far off,
  // so only the answer can remove an upload here.
  uploads.sweep([&](const ui::SessionId& id) { return id == live; });
  EXPECT_EQ(uploads.find(gone->id), nullptr);
  // The test still holds the upload, so it is the sweep that deletes the file, not the end of the
  // last pointer.
  EXPECT_FALSE(fs::exists(gone->file->path()));
  EXPECT_EQ(uploads.find(kept->id), kept);
  EXPECT_TRUE(fs::exists(kept->file->path()));
}

TEST(ResumableUploads, SweepRemovesUploadsIdleForTheExpiry) {
  Scratch scratch;
  // With an expiry of zero an upload is overdue as soon as the clock has moved on, which the short
  // sleep below ensures.
  ResumableUploads uploads(std::chrono::seconds(0));
  auto idle = uploads.add(session(), 1, "a.bin", scratch.file("a"));
  auto busy = uploads.add(session(), 1, "b.bin", scratch.file("b"));
  busy->appending = true;  // a long request is under way
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Every session counts as live, so idleness alone decides, and the upload marked as appending is
  // spared.
  uploads.sweep([](const ui::SessionId&) { return true; });
  EXPECT_EQ(uploads.size(), 1U);
  EXPECT_EQ(uploads.find(busy->id), busy);
  EXPECT_FALSE(fs::exists(idle->file->path()));
  EXPECT_EQ(idle->file->append(0).index(), 1U) << "a removed upload takes no more bytes";
}

}  // namespace
