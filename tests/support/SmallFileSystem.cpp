/*
 * Mounts a size-limited tmpfs in the constructor, lets fill() use up its room and detaches it in
 * the destructor; a refused mount is recorded in why_ instead of thrown, so callers check
 * mounted() first.
 */
#include "SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace testing_support {

SmallFileSystem::SmallFileSystem(std::filesystem::path folder, std::uint64_t bytes)
    : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = "cannot mount a tmpfs on " + folder_.string() + ": " + std::strerror(errno) +
           " (the test needs the right to mount, as root has)";
  }
}

SmallFileSystem::~SmallFileSystem() {
  // MNT_DETACH takes the mount out of the tree even while a file on it is still open, where a
  // plain unmount would fail with EBUSY.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill(const std::filesystem::path& path) const {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  const std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Saved before close(), which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (error != ENOSPC) {
    throw std::runtime_error("filling " + path.string() + " stopped with " + std::strerror(error));
  }
}

}  // namespace testing_support
