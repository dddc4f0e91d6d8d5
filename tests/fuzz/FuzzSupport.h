// What the fuzz targets share: stopping on a broken promise, and a published folder on disk
// with things outside it that no path may reach.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace fuzz {

// Aborts with the promise's text, which libFuzzer reports as a crash along with the input.
inline void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder made once per process under the temp folder ($TMPDIR, which scripts/fuzz points at a
// folder of its own that it removes; libFuzzer ends without running exit handlers):
//   <root>/outside.txt                 a file that must stay out of reach
//   <root>/pub/                        the published folder, holding
//     a.txt  index.html  doc/20240101120000000.txt  sub/b.mp3
//     up -> ../outside.txt   parent -> ..   sub/abs -> <root>/outside.txt
class PublishedFolder {
 public:
  static const PublishedFolder& get() {
    static const PublishedFolder folder;
    return folder;
  }

  const std::filesystem::path& path() const { return published_; }

  // True when `fd` is open on the published folder or on a file or folder beneath it.
  bool holds(int fd) const {
    struct stat st {};
    require(::fstat(fd, &st) == 0, "an opened descriptor can be examined");
    return inside_.contains({st.st_dev, st.st_ino});
  }

 private:
  PublishedFolder() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "netdisk-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a temp folder can be made");
    root_ = pattern;
    published_ = root_ / "pub";
    fs::create_directories(published_ / "sub");
    fs::create_directories(published_ / "doc");
    write(root_ / "outside.txt", "not published\n");
    write(published_ / "a.txt", "0123456789abcdefghijklmnopqrstuvwxyz\n");
    write(published_ / "index.html", "<!doctype html><title>t</title>\n");
    write(published_ / "doc" / "20240101120000000.txt", "stored\n");
    write(published_ / "sub" / "b.mp3", std::string(300, 'm'));
    fs::create_symlink("../outside.txt", published_ / "up");
    fs::create_symlink("..", published_ / "parent");
    fs::create_symlink(root_ / "outside.txt", published_ / "sub" / "abs");
    note(published_);
    for (const auto& entry : fs::recursive_directory_iterator(published_)) {
      if (!entry.is_symlink()) note(entry.path());
    }
  }

  static void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  void note(const std::filesystem::path& path) {
    struct stat st {};
    require(::lstat(path.c_str(), &st) == 0, "a made file can be examined");
    inside_.insert({st.st_dev, st.st_ino});
  }

  std::filesystem::path root_;
  std::filesystem::path published_;
  std::set<std::pair<dev_t, ino_t>> inside_;
};

}  // namespace fuzz
