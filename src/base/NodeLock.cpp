#include "base/NodeLock.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

namespace fs = std::filesystem;

constexpr off_t kServerByte = 0;
constexpr off_t kCleanerByte = 1;

struct flock byteLock(off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

[[noreturn]] void fail(int error, const std::string& what, const fs::path& file) {
  throw std::system_error(error, std::generic_category(), what + " " + file.string());
}

// Whether the lock on `byte` is taken; false when another process holds it.
bool take(int fd, off_t byte, short type, const fs::path& file) {
  struct flock lock = byteLock(byte, type);
  if (::fcntl(fd, F_SETLK, &lock) == 0) return true;
  if (errno == EACCES || errno == EAGAIN) return false;
  fail(errno, "cannot lock", file);
}

// Whether another process holds any lock on `byte`.
bool heldElsewhere(int fd, off_t byte, const fs::path& file) {
  struct flock lock = byteLock(byte, F_WRLCK);
  if (::fcntl(fd, F_GETLK, &lock) != 0) fail(errno, "cannot ask for the lock on", file);
  return lock.l_type != F_UNLCK;
}

// Gives what was just made the owner of the folder it was made in, when this process may (as
// root): a lock file made by an administrator's command must stay the service's to open.
void ownAsFolder(const fs::path& made) {
  if (::geteuid() != 0) return;
  struct stat folder {};
  if (::stat(made.parent_path().c_str(), &folder) == 0) {
    [[maybe_unused]] const int ignored = ::chown(made.c_str(), folder.st_uid, folder.st_gid);
  }
}

void makeFolder(const fs::path& folder) {
  if (fs::exists(folder)) return;
  makeFolder(folder.parent_path());
  if (fs::create_directory(folder)) ownAsFolder(folder);
}

}  // namespace

fs::path nodeLockFile(const fs::path& root, std::string_view node) {
  return root / "locks" / (std::string(node) + ".lock");
}

std::optional<NodeLock> NodeLock::tryTake(const fs::path& file, Holder as) {
  makeFolder(file.parent_path());
  const bool cleaner = as == Holder::cleaner;
  const int mode = cleaner ? O_RDWR : O_RDONLY;
  int fd = ::open(file.c_str(), mode | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(file.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ownAsFolder(file);
    if (fd < 0 && errno == EEXIST) fd = ::open(file.c_str(), mode | O_CLOEXEC);
  }
  if (fd < 0) fail(errno, "cannot open the lock file", file);
  NodeLock lock(fd);  // closing the file releases whatever it took
  if (cleaner && !take(fd, kCleanerByte, F_WRLCK, file)) return std::nullopt;
  if (!take(fd, kServerByte, cleaner ? F_WRLCK : F_RDLCK, file)) return std::nullopt;
  return lock;
}

NodeLock::~NodeLock() {
  if (fd_ >= 0) ::close(fd_);
}

NodeLockState nodeLockState(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return NodeLockState::free;
    fail(errno, "cannot open the lock file", file);
  }
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (heldElsewhere(fd, kCleanerByte, file)) return NodeLockState::cleaning;
  return heldElsewhere(fd, kServerByte, file) ? NodeLockState::held : NodeLockState::free;
}

}  // namespace base
