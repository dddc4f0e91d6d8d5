/*
 * Checks and creates the data folder's parts, and keeps them owned by whoever owns the root when
 * the program runs as root. otherOwner() decides whether ownership must be handed over, and
 * makeDataFolders() does so for each folder through giveToRootOwner(). rootOwnerAdvice() covers
 * the opposite case, a root folder that itself belongs to root, where there is no other owner to
 * copy.
 */
#include "server/DataFolders.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace fs = std::filesystem;

namespace {

// The user that deploy/netdisk.service runs the server as.
constexpr const char* kServiceUser = "netdisk";

// The owner and group of `root` when this process runs as root and another user owns it.
std::optional<struct stat> otherOwner(const fs::path& root) {
  struct stat status {};
  // Nothing is returned either when the root cannot be examined, so callers then leave ownership
  // alone.
  if (::geteuid() != 0 || ::stat(root.c_str(), &status) != 0 || status.st_uid == 0) {
    return std::nullopt;
  }
  return status;
}

}  // namespace

void requireRoot(const fs::path& root) {
  std::error_code error;
  // The overload with an error code does not throw, so a path that cannot be examined gets the
  // message below too.
  if (fs::is_directory(root, error)) return;
  throw std::runtime_error("the data folder " + root.string() +
                           " does not exist: make it, owned by the service's user, and run "
                           "`netdisk init-db --root " +
                           root.string() + "` as that user (README, \"Install\")");
}

void makeDataFolders(const fs::path& root) {
  // Folders that exist already are no error and still get their owner set, so a repeated run is
  // harmless; their contents are not touched.
  for (const char* name : {"files", "cache", "temp"}) {
    fs::create_directories(root / name);
    giveToRootOwner(root, root / name);
  }
}

void giveToRootOwner(const fs::path& root, const fs::path& file) {
  const auto owner = otherOwner(root);
  // Having no other owner is the ordinary case, not a failure.
  if (!owner) return;
  if (::chown(file.c_str(), owner->st_uid, owner->st_gid) != 0) {
    throw std::runtime_error("cannot give " + file.string() + " to the owner of " + root.string() +
                             ": " + std::strerror(errno));
  }
}

std::string rootOwnerAdvice(const fs::path& root) {
  struct stat status {};
  // A null from getpwnam, for an unknown user or a failed lookup, means no advice.
  if (::geteuid() != 0 || ::stat(root.c_str(), &status) != 0 || status.st_uid != 0 ||
      ::getpwnam(kServiceUser) == nullptr) {
    return {};
  }
  return "the data folder " + root.string() +
         " belongs to root, and the service's user cannot write to it: give it to that user "
         "(chown -R netdisk:netdisk " +
         root.string() + ") or run init-db as that user (README, \"Install\")";
}

}  // namespace server
