/*
 * Puts files into a folder tree without replacing any, and brings them to the disk. A placement
 * tries a hard link first, then a copy into a newly created file, made by the kernel or, failing
 * that, through a buffer. placeCopy syncs the file and then its folder before it returns, while
 * placeCopyUnsynced leaves that to a later syncFileSystem. Failures of system calls come back as
 * error codes taken from errno.
 */
#include "FilesFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace store {

namespace {

bool plainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Bytes are tested as unsigned char: were char signed, the bytes of a UTF-8 name from 0x80 up
  // would be negative, fall below 0x20 and be refused.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

// Must run right after the failed call, since a later close() may overwrite errno.
std::error_code lastError() {
  return {errno, std::generic_category()};
}

// Copies the rest of `in` into `out` from their current offsets, through a buffer.
std::error_code copyThroughBuffer(int in, int out) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return lastError();
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return lastError();
      done += put;
    }
  }
}

// Copies the whole of `in` into `out` in the kernel, without passing the bytes through us,
// unless the kernel cannot copy between the two files' file systems (EXDEV between most file
// systems on current kernels; EINVAL, ENOSYS or EOPNOTSUPP where the call is unsupported).
std::error_code copyContents(int in, int out) {
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) continue;
    if (n == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      // The null offsets make copy_file_range move both files' own offsets, so the buffer goes on
      // after the last byte the kernel copied, even when it stops halfway.
      return copyThroughBuffer(in, out);
    }
    return lastError();
  }
}

std::error_code copyExclusively(const std::filesystem::path& source,
                                const std::filesystem::path& destination) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return lastError();
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    const std::error_code error = lastError();
    ::close(in);
    return error;
  }
  std::error_code error = copyContents(in, out);
  // A file system may report a failed write only at close, so its result counts too, unless an
  // earlier error is already held.
  if (::close(out) != 0 && !error) error = lastError();
  ::close(in);
  if (error) ::unlink(destination.c_str());
  return error;
}

// Syncs a file's bytes: those of an upload, or of a copy, may lie in the page cache alone.
std::error_code syncFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  std::error_code error;
  if (::fsync(fd) != 0) error = lastError();
  ::close(fd);
  return error;
}

std::error_code placeUnsynced(const std::filesystem::path& source,
                              const std::filesystem::path& destination) {
  if (::link(source.c_str(), destination.c_str()) == 0) return {};
  // These errors rule out a link but not a copy: two file systems, a link not permitted, or too
  // many links already. Others, EEXIST among them, end the placement.
  if (errno != EXDEV && errno != EPERM && errno != EMLINK) return lastError();
  return copyExclusively(source, destination);
}

}  // namespace

std::optional<std::filesystem::path> storedFilePath(const std::filesystem::path& filesFolder,
                                                    std::string_view category,
                                                    std::string_view storedName) {
  // An absolute right-hand side would make operator/ drop filesFolder; refusing '/' rules that
  // out.
  if (!plainName(category) || !plainName(storedName)) return std::nullopt;
  return filesFolder / category / storedName;
}

std::error_code placeCopy(const std::filesystem::path& source,
                          const std::filesystem::path& destination) {
  std::error_code error = placeUnsynced(source, destination);
  // Returns before the unlink below: the error may be that the destination exists, and that file
  // must stay.
  if (error) return error;
  error = syncFile(destination);
  if (!error) error = syncFolder(destination.parent_path());
  if (error) ::unlink(destination.c_str());
  return error;
}

std::error_code placeCopyUnsynced(const std::filesystem::path& source,
                                  const std::filesystem::path& destination) {
  return placeUnsynced(source, destination);
}

std::error_code syncFileSystem(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  std::error_code error;
  if (::syncfs(fd) != 0) error = lastError();
  ::close(fd);
  return error;
}

std::error_code syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  std::error_code error;
  if (::fsync(fd) != 0) error = lastError();
  ::close(fd);
  return error;
}

}  // namespace store
