// The stored files of the catalogue's entries: placing an upload's copy under a stored name
// that no file has, and removing the file of an entry that went. Where a file lies is
// store::storedFilePath (store/FilesFolder.h): <files>/<category>/<stored name>.
//
// The order of file and row writes, which every door keeps, leaves the catalogue after a crash
// between any two steps as it was or as it is meant to be, at worst with a stored file that no
// entry names (the kind `netdisk check` lists and nothing serves), never an entry whose file is
// missing:
//   - storing: the copy is placed and synced first (PlacedCopy::place), then its entry is written
//     (Entries.h); a replaced entry's old file goes only after the entry names the new one;
//   - deleting: the entry goes first, then its file (removeStoredFile);
//   - moving an entry to another category: a copy is placed in the new category's folder
//     (PlacedCopy::placeStored), then the entry names it, then the old file goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace catalogue {

// Creates the category's folder in the files folder when it is missing, and then syncs the
// files folder's names to the disk, so that a file stored in the new folder outlives a power cut
// with it. A failure is not reported: placing a copy in the folder then fails.
void prepareCategoryFolder(const std::filesystem::path& filesFolder, std::string_view category);

// The first step of storing an upload: a copy of the uploaded file under a stored name of its
// own, in place and synced, that no entry names yet. Removes the copy when it goes, unless kept:
// so a failed write of the entry leaves no file behind. Moves; does not copy.
class PlacedCopy {
 public:
  // How many milliseconds past an upload's completion its stored name may move to when the
  // names before are taken (by uploads completed in the same milliseconds, or files left over).
  static constexpr int kStoredNameTries = 1000;

  // Places a copy of `source` (store::placeCopy: a hard link or a copy, never over a file that
  // is there, synced with its name) in `category`'s folder under storedName(completedAt,
  // extension), or when a file has that name, under the name of the next millisecond that has
  // none, trying kStoredNameTries names in all. Nothing when every name is taken, the category
  // or the name is no plain file name, or the copy fails (then nothing is left in the folder).
  static std::optional<PlacedCopy> place(const std::filesystem::path& filesFolder,
                                         const std::filesystem::path& source,
                                         std::string_view category, std::string_view extension,
                                         std::chrono::system_clock::time_point completedAt);

  // Places a copy of the stored file `storedName` of the category `from` for an entry that moves
  // or is copied into `to`: in `to`'s folder under `storedName` itself when `to` is another
  // folder in which no file has that name, else as place() does with the stored name's extension
  // and `at`. Nothing when the copy cannot be made; `error` then says why
  // (no_such_file_or_directory when the stored file is not there).
  static std::optional<PlacedCopy> placeStored(const std::filesystem::path& filesFolder,
                                               std::string_view from, std::string_view storedName,
                                               std::string_view to,
                                               std::chrono::system_clock::time_point at,
                                               std::error_code& error);

  PlacedCopy(PlacedCopy&& other) noexcept;
  PlacedCopy& operator=(PlacedCopy&& other) noexcept;
  PlacedCopy(const PlacedCopy&) = delete;
  PlacedCopy& operator=(const PlacedCopy&) = delete;
  ~PlacedCopy();

  const std::filesystem::path& filesFolder() const { return filesFolder_; }
  const std::string& storedName() const { return storedName_; }
  const std::filesystem::path& path() const { return path_; }
  // An entry names the copy now: it stays when this object goes.
  void keep() { kept_ = true; }

 private:
  PlacedCopy(std::filesystem::path filesFolder, std::string storedName, std::filesystem::path path);

  std::filesystem::path filesFolder_;
  std::string storedName_;
  std::filesystem::path path_;
  bool kept_ = false;
};

// What counts as an entry's stored file when it is removed, by whom: the two doors that delete
// one entry differ only in a path that holds no plain file, and each keeps its own.
enum class FileAtPath {
  // The page's: a regular file, or a link to one; a folder, a dangling link or anything else
  // counts as no file and stays where it is.
  OnlyAFile,
  // The operator's commands: whatever is at the path (a link itself, an empty folder; a folder
  // with something in it cannot be removed).
  Anything,
};

// What became of an entry's stored file once the entry went.
enum class StoredFileFate {
  None,          // the entry names no stored file (a video-on-demand entry)
  NotAFileName,  // its category or stored name is no plain file name: nothing was touched
  Missing,       // nothing that counts was there (FileAtPath)
  Removed,
  Kept,  // it is there and could not be removed
};
struct FileRemoval {
  StoredFileFate fate = StoredFileFate::None;
  std::error_code error;  // why, when Kept
};

// Removes the stored file `storedName` of `category` when what is at its path counts as one
// under `rule` (a link goes, not what it points at). Call it only once no entry names the file.
FileRemoval removeStoredFile(const std::filesystem::path& filesFolder, std::string_view category,
                             std::string_view storedName, FileAtPath rule);

// A stored file as the entry that named it did.
struct StoredFile {
  std::string category;
  std::string storedName;
};

// Removes each of `files` as removeStoredFile does under FileAtPath::Anything, going on after a
// failure, which `failed`
// hears with the path and the error. Returns how many were removed.
std::size_t removeStoredFiles(
    const std::filesystem::path& filesFolder, const std::vector<StoredFile>& files,
    const std::function<void(const std::filesystem::path&, const std::error_code&)>& failed);

}  // namespace catalogue
