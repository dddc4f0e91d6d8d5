/*
 * Turns the path part of a URL into an open file beneath a folder. Decoding comes before checking,
 * so an encoded slash or dot is judged as what it becomes. openBeneath checks the names again
 * itself, then has the kernel refuse symlinks and escapes while it opens, and walks name by name
 * only where openat2 does not exist.
 */
#include "PathSafety.h"

#include "Percent.h"
#include "base/FileDescriptor.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace http {
namespace {

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not block

base::FileDescriptor openWithResolveFlags(int folder, const std::string& relative) {
  // Zeroed first: openat2 fails with EINVAL when mode is set without a flag that creates a file.
  open_how how{};
  how.flags = kReadFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return base::FileDescriptor{
      static_cast<int>(::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how))};
}

// For kernels without openat2: one name at a time, none of them followed if it is a symlink.
// The names were checked to be plain, so this cannot climb out either.
base::FileDescriptor openByWalking(int folder, std::string_view relative) {
  base::FileDescriptor current{::dup(folder)};
  if (!current.isOpen()) return current;
  while (true) {
    const auto slash = relative.find('/');
    const std::string name{relative.substr(0, slash)};
    if (slash == std::string_view::npos) {
      return base::FileDescriptor{::openat(current.get(), name.c_str(), kReadFlags | O_NOFOLLOW)};
    }
    // O_PATH needs no read permission on the folder, and with O_DIRECTORY and O_NOFOLLOW a symlink
    // here fails the open instead of being followed.
    base::FileDescriptor next{
        ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!next.isOpen()) return next;
    current = std::move(next);
    relative.remove_prefix(slash + 1);
  }
}

bool isControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

}  // namespace

bool isSafeRelativePath(std::string_view path) {
  if (path.empty()) return false;
  for (const char c : path) {
    if (c == '\\' || isControl(c)) return false;
  }
  std::size_t start = 0;
  // The <= lets the empty segment after a trailing slash be seen: for "a/" start reaches 2, the
  // size, and the path is refused.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> safePathFromUrl(std::string_view encoded) {
  auto decoded = percentDecode(encoded);
  // The check for a further escape comes after decoding: "%252e" has become "%2e" by now and is
  // refused.
  if (!decoded || containsPercentEscape(*decoded) || !isSafeRelativePath(*decoded)) {
    return std::nullopt;
  }
  return decoded;
}

FileSlice openBeneath(const std::filesystem::path& folder, std::string_view relative,
                      boost::beast::error_code& ec) {
  FileSlice file;
  if (!isSafeRelativePath(relative)) {
    ec = make_error_code(boost::system::errc::no_such_file_or_directory);
    return file;
  }
  // Symlinks in `folder` itself are followed; only the names beneath it may not be one.
  const base::FileDescriptor root{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (!root.isOpen()) {
    ec = {errno, boost::system::system_category()};
    return file;
  }
  base::FileDescriptor fd = openWithResolveFlags(root.get(), std::string(relative));
  // Only ENOSYS leads to the walk; any other error, such as that for a symlink, stands.
  if (!fd.isOpen() && errno == ENOSYS) fd = openByWalking(root.get(), relative);
  if (!fd.isOpen()) {
    ec = {errno, boost::system::system_category()};
    return file;
  }
  ec = {};
  return FileSlice{std::move(fd)};
}

}  // namespace http
