/*
 * Keeps an upload of declared length in a locked file that can be filled in several goes. append()
 * admits one Writer at a time, and only at the committed offset; what it writes counts once
 * commit() has synced it and moved `offset_`. A Writer that ends without committing cuts the file
 * back to that offset. remove() only sets a flag and deletes the name, so append() and commit()
 * check the flag themselves.
 */
#include "PartialUpload.h"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace http {
namespace {

std::error_code lastError() {
  return {errno, std::generic_category()};
}

[[noreturn]] void fail(std::error_code error, const std::string& what,
                       const std::filesystem::path& path) {
  throw std::system_error(error, what + " " + path.string());
}

std::uint64_t fileSize(int fd, std::error_code& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = lastError();
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// So that the name of a file just made in `folder` survives a crash.
void syncFolder(const std::filesystem::path& folder) {
  const base::FileDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!dir.isOpen() || ::fsync(dir.get()) != 0) {
    fail(lastError(), "cannot sync the upload folder", folder);
  }
}

}  // namespace

PartialUpload::PartialUpload(std::filesystem::path path, std::uint64_t length,
                             base::FileDescriptor file, std::uint64_t offset)
    : path_(std::move(path)), length_(length), file_(std::move(file)), offset_(offset) {}

base::FileDescriptor PartialUpload::lockedFile(const std::filesystem::path& path, int flags) {
  base::FileDescriptor file{::open(path.c_str(), flags | O_RDWR | O_CLOEXEC, 0600)};
  if (!file.isOpen()) fail(lastError(), "cannot open the upload file", path);
  // The lock belongs to this open file, so a second open of the same path is refused even within
  // this process; it lasts until the descriptor is closed. LOCK_NB reports a holder at once
  // instead of waiting.
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    const std::error_code error = errno == EWOULDBLOCK
                                      ? std::make_error_code(std::errc::device_or_resource_busy)
                                      : lastError();
    fail(error, "cannot lock the upload file", path);
  }
  return file;
}

std::unique_ptr<PartialUpload> PartialUpload::create(std::filesystem::path path,
                                                     std::uint64_t length) {
  // O_EXCL makes an existing file an error, so a new upload cannot take over another's bytes.
  base::FileDescriptor file = lockedFile(path, O_CREAT | O_EXCL);
  // A bare file name has an empty parent path, which open() would reject; "." stands for the
  // current folder.
  syncFolder(path.parent_path().empty() ? "." : path.parent_path());
  return std::unique_ptr<PartialUpload>(
      new PartialUpload(std::move(path), length, std::move(file), 0));
}

std::unique_ptr<PartialUpload> PartialUpload::open(std::filesystem::path path,
                                                   std::uint64_t length) {
  base::FileDescriptor file = lockedFile(path, 0);
  // The size found below becomes the committed offset, so bytes an earlier writer left unsynced
  // must reach the disk first.
  if (::fdatasync(file.get()) != 0) fail(lastError(), "cannot sync the upload file", path);
  std::error_code error;
  const std::uint64_t size = fileSize(file.get(), error);
  if (error) fail(error, "cannot read the size of the upload file", path);
  // A size equal to the length is accepted: the upload is complete and its offset stands at the
  // end.
  if (size > length) {
    fail(
        std::make_error_code(std::errc::file_too_large),
        "the upload file holds more than the upload's " + std::to_string(length) + " bytes:", path);
  }
  return std::unique_ptr<PartialUpload>(
      new PartialUpload(std::move(path), length, std::move(file), size));
}

std::variant<PartialUpload::Writer, PartialUpload::Refusal> PartialUpload::append(
    std::uint64_t offset) {
  if (removed_.load()) return Refusal::Removed;
  bool free = false;
  // Acquire pairs with the release store in Writer::release(), so this writer sees the offset its
  // predecessor committed.
  if (!writing_.compare_exchange_strong(free, true, std::memory_order_acquire)) {
    return Refusal::Busy;
  }
  Writer writer(*this);
  // Checked again because remove() may have run between the first check and taking the flag.
  if (removed_.load()) return Refusal::Removed;  // the writer frees the upload again
  if (offset != this->offset()) return Refusal::WrongOffset;
  cutBack();  // in case the writer before could not; commit() cuts what this one leaves
  ::lseek(file_.get(), static_cast<off_t>(offset), SEEK_SET);  // within the file: cannot fail
  return writer;
}

// When even this fails (an I/O error), the next append's cut, or its commit, takes the rest.
void PartialUpload::cutBack() {
  [[maybe_unused]] const int cut = ::ftruncate(file_.get(), static_cast<off_t>(offset()));
}

std::error_code PartialUpload::remove() {
  // Set before the name goes, so that a commit checking after the deletion reports the loss. A
  // running writer's descriptor still works on the nameless file.
  removed_.store(true);
  std::error_code error;
  std::filesystem::remove(path_, error);
  return error;
}

// The source is left null, so its destructor neither cuts the file nor frees the flag; append()
// relies on this when it returns its local writer.
PartialUpload::Writer::Writer(Writer&& other) noexcept
    : upload_(std::exchange(other.upload_, nullptr)) {}

PartialUpload::Writer::~Writer() {
  if (!upload_) return;
  // Cut before the flag is freed: afterwards another writer may hold the file, and the cut would
  // take its bytes.
  upload_->cutBack();
  release();
}

void PartialUpload::Writer::release() {
  upload_->writing_.store(false, std::memory_order_release);
  upload_ = nullptr;
}

std::error_code PartialUpload::Writer::write(const char* data, std::size_t size) {
  const off_t at = ::lseek(descriptor(), 0, SEEK_CUR);
  if (at < 0) return lastError();
  // With length 100 and position 90, 10 bytes fit and 11 are refused. The min keeps the
  // subtraction from wrapping when the position is past the length: at 120 nothing more fits.
  if (size > upload_->length_ - std::min(upload_->length_, static_cast<std::uint64_t>(at))) {
    return std::make_error_code(std::errc::file_too_large);
  }
  while (size > 0) {
    // May take fewer bytes than asked, so the loop goes on with the rest. After an error, the
    // bytes already written stay until the writer is committed or cut back.
    const ssize_t written = ::write(descriptor(), data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return lastError();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

// The writer's end is where the file's position stands, however the bytes came; past it lies
// at most what a failed cut back left, which goes.
std::error_code PartialUpload::Writer::commit() {
  std::error_code error;
  const off_t end = ::lseek(descriptor(), 0, SEEK_CUR);
  if (end < 0) error = lastError();
  // Bytes that reached the descriptor by another way than write() have not been measured against
  // the length yet.
  if (!error && static_cast<std::uint64_t>(end) > upload_->length_) {
    error = std::make_error_code(std::errc::file_too_large);
  }
  if (!error && ::ftruncate(descriptor(), end) != 0) error = lastError();
  // Synced before `offset_` moves, so the offset never covers bytes that a crash could still lose.
  if (!error && ::fdatasync(descriptor()) != 0) error = lastError();
  if (!error && upload_->removed_.load()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (error) {
    upload_->cutBack();
    // Failure ends the writer as success does: release() clears `upload_`, so the destructor does
    // nothing and the writer must not be used again.
    release();
    return error;
  }
  // Stored before the flag is freed, so the next writer is checked against the new offset.
  upload_->offset_.store(static_cast<std::uint64_t>(end), std::memory_order_release);
  release();
  return {};
}

}  // namespace http
