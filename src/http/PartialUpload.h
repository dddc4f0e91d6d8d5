// One resumable upload's file while its bytes come in, over as many requests as it takes.
//
// The upload's offset is the length of its file that is safely on disk: an append moves it only
// once its bytes are synced (fdatasync), and one that fails or is cut off is truncated back to
// it, so that the file holds nothing past the offset but what a writer is writing. One writer
// at a time: a second is refused at once, never made to wait, and never gets a byte into the
// file. The file survives its PartialUpload (a later one opens it again,
// as after a restart) until remove() takes it away.
#pragma once

#include "base/FileDescriptor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>

namespace http {

class PartialUpload {
 public:
  // Why append() gave no writer.
  enum class Refusal {
    Busy,         // another writer holds the upload
    WrongOffset,  // the offset asked for is not offset()
    Removed,      // remove() has taken the upload away
  };

  // Appends to the upload from one request. Use it on one thread at a time; it must not outlive
  // its upload.
  class Writer {
   public:
    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&&) = delete;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Without a commit(), what this writer wrote is cut off the file again; either way the
    // upload is free for the next writer.
    ~Writer();

    // The upload's file, positioned after what this writer has written: bytes may be written or
    // spliced (splice(2) with no offset) straight into it, up to the upload's length.
    int descriptor() const { return upload_->file_.get(); }
    // Writes `size` bytes after what this writer has written. Refused with
    // errc::file_too_large, writing nothing, when they would go past the upload's length;
    // else the write's error (errc::no_space_on_device when the disk is full). After an error
    // the writer is good only for dropping.
    std::error_code write(const char* data, std::size_t size);
    // Syncs what was written (in any way) to disk and moves the upload's offset to its end;
    // either way the writer then holds the upload no longer and is good only for dropping. On
    // an error the offset stays where it was and the file is cut back to it: the sync's (such
    // as ENOSPC or EIO), errc::file_too_large when more than the length was written, or
    // errc::no_such_file_or_directory when the upload was removed meanwhile.
    std::error_code commit();

   private:
    friend class PartialUpload;
    explicit Writer(PartialUpload& upload) : upload_(&upload) {}
    void release();

    PartialUpload* upload_;  // none once committed or moved from
  };

  // Creates the file at `path`, which must not exist yet, for an upload of `length` bytes. Its
  // name is synced into its folder, so that a crash does not lose the file. Throws
  // std::system_error when the file cannot be made.
  static std::unique_ptr<PartialUpload> create(std::filesystem::path path, std::uint64_t length);
  // Takes over the file at `path` of an upload of `length` bytes, as an earlier PartialUpload or
  // an earlier process left it (even one that died mid-write): what the file holds is synced,
  // and its length is the offset. Throws std::system_error when the file cannot be opened, when
  // another PartialUpload holds it (errc::device_or_resource_busy), or when it holds more than
  // `length` bytes (errc::file_too_large).
  static std::unique_ptr<PartialUpload> open(std::filesystem::path path, std::uint64_t length);

  // Closes the file and leaves it in place. No Writer of the upload may be left.
  ~PartialUpload() = default;
  PartialUpload(const PartialUpload&) = delete;
  PartialUpload& operator=(const PartialUpload&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t length() const { return length_; }
  // The bytes safely on disk. Any thread may ask.
  std::uint64_t offset() const { return offset_.load(std::memory_order_acquire); }
  bool complete() const { return offset() == length_; }

  // A writer that appends at `offset`, when no other writer holds the upload and `offset` is
  // offset(); else why not, at once. Any thread may ask.
  std::variant<Writer, Refusal> append(std::uint64_t offset);

  // Deletes the file; appends are refused from now on and one in progress fails at its commit.
  // Any thread may call it, as often as it likes; the error is that of unlink(2), if any.
  std::error_code remove();

 private:
  PartialUpload(std::filesystem::path path, std::uint64_t length, base::FileDescriptor file,
                std::uint64_t offset);
  static base::FileDescriptor lockedFile(const std::filesystem::path& path, int flags);
  // Cuts the file back to offset().
  void cutBack();

  const std::filesystem::path path_;
  const std::uint64_t length_;
  const base::FileDescriptor file_;  // locked (flock) against any other PartialUpload of the file
  std::atomic<std::uint64_t> offset_;
  std::atomic<bool> writing_ = false;
  std::atomic<bool> removed_ = false;
};

}  // namespace http
