#include "FilesFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace store {

namespace {

bool plainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

// Copies the whole of `in` into `out` in the kernel, without passing the bytes through us.
bool copyContents(int in, int out) {
  for (;;) {
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool copyExclusively(const std::filesystem::path& source,
                     const std::filesystem::path& destination) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool copied = copyContents(in, out);
  copied = ::close(out) == 0 && copied;
  ::close(in);
  if (!copied) ::unlink(destination.c_str());
  return copied;
}

}  // namespace

std::optional<std::filesystem::path> storedFilePath(const std::filesystem::path& filesFolder,
                                                    std::string_view category,
                                                    std::string_view storedName) {
  if (!plainName(category) || !plainName(storedName)) return std::nullopt;
  return filesFolder / category / storedName;
}

bool placeCopy(const std::filesystem::path& source, const std::filesystem::path& destination) {
  if (::link(source.c_str(), destination.c_str()) == 0) return true;
  if (errno != EXDEV && errno != EPERM && errno != EMLINK) return false;
  return copyExclusively(source, destination);
}

}  // namespace store
