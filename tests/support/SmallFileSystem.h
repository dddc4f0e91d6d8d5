// A small tmpfs mounted on a folder for the length of a test: a file system that really runs
// full (ENOSPC), and one that is not the one the rest of the test's files lie on (EXDEV).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

class SmallFileSystem {
 public:
  // Creates `folder` where missing and mounts a tmpfs of `bytes` on it. Mounting needs the
  // right to (root); where it is refused, mounted() is false and why() says so.
  SmallFileSystem(std::filesystem::path folder, std::uint64_t bytes);
  // Unmounts; what lay on the file system goes with it.
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Fills what room is left with one file at `path` (on this file system), so that the next
  // write of a block fails with ENOSPC.
  void fill(const std::filesystem::path& path) const;

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace testing_support
