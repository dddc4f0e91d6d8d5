// Whether a process of a node runs on a root, known on every machine that shares the root: each
// serving process holds a POSIX record lock (fcntl) on its node's lock file, locks/NAME.lock, or
// locks/.lock for the process without a node name, for its whole life. The kernel drops the lock
// when the process ends, however it ends; on NFS the lock manager (lockd for NFSv3, the server
// itself for NFSv4) keeps it for every client. flock(2) is not used: not every NFS setup shares
// it between machines.
//
// A serving process holds a read lock on the file's first byte: it needs the file readable only
// (it may have been made by root), and two processes given the same node name by mistake both
// hold it. A cleaner of the node's cache takes a write lock on the second byte and then on the
// first, which no serving process then holds or can take.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace base {

// <root>/locks/<node>.lock, or <root>/locks/.lock for the empty node.
std::filesystem::path nodeLockFile(const std::filesystem::path& root, std::string_view node);

// A held lock on a node's lock file, released when it goes.
class NodeLock {
 public:
  enum class Holder {
    server,   // a process that serves as the node
    cleaner,  // one that removes the node's cache while no process serves as the node
  };

  // Makes the lock file (and its folder) when missing, owned as the folder it is made in when
  // the process may give it away (run as root), and takes the lock on it without waiting.
  // Nothing when another process holds it: for a server, a cleaner; for a cleaner, a server or
  // a cleaner. Throws std::system_error when the file cannot be made, opened or locked for
  // another reason (a cleaner must be able to write it).
  static std::optional<NodeLock> tryTake(const std::filesystem::path& file, Holder as);

  NodeLock(NodeLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  NodeLock& operator=(NodeLock&&) = delete;
  NodeLock(const NodeLock&) = delete;
  ~NodeLock();

 private:
  explicit NodeLock(int fd) : fd_(fd) {}
  int fd_;
};

enum class NodeLockState {
  free,      // no process holds it (or there is no lock file)
  held,      // a process serves as the node
  cleaning,  // a cleaner holds it
};

// Who holds the lock on `file` in another process now. Takes no lock and makes nothing. Throws
// std::system_error when the file cannot be opened or asked.
NodeLockState nodeLockState(const std::filesystem::path& file);

}  // namespace base
