/*
 * Places copies of files in category folders under free names and removes stored files again. A
 * PlacedCopy owns the file it placed and deletes it on destruction unless it was kept, so a caller
 * can place copies, write the rows that name them, and keep them only once those rows are
 * committed. Removal reports what became of each file, leaving the caller to decide which outcomes
 * matter.
 */
#include "StoredCopies.h"

#include "StoredNames.h"

#include "store/FilesFolder.h"

#include <utility>

namespace catalogue {

namespace fs = std::filesystem;

void prepareCategoryFolder(const fs::path& filesFolder, std::string_view category) {
  std::error_code ignored;
  // True only when the folder was newly made; then its parent is synced so that the new folder
  // survives a crash. Failures are not reported here: a folder that could not be made shows when a
  // copy into it fails.
  if (fs::create_directory(filesFolder / category, ignored)) {
    ignored = store::syncFolder(filesFolder);
  }
}

std::optional<PlacedCopy> PlacedCopy::place(const fs::path& filesFolder, const fs::path& source,
                                            std::string_view category, std::string_view extension,
                                            std::chrono::system_clock::time_point completedAt) {
  // A taken name moves the time on by one millisecond and tries again, at most kStoredNameTries
  // times. Any other error would recur under the next name, so it ends the search.
  for (int later = 0; later < kStoredNameTries; ++later) {
    std::string name =
        catalogue::storedName(completedAt + std::chrono::milliseconds(later), extension);
    auto path = store::storedFilePath(filesFolder, category, name);
    if (!path) break;
    const std::error_code error = store::placeCopy(source, *path);
    if (!error) return PlacedCopy(filesFolder, std::move(name), std::move(*path));
    if (error != std::errc::file_exists) break;
  }
  return std::nullopt;
}

std::optional<PlacedCopy> PlacedCopy::placeStored(const fs::path& filesFolder,
                                                  std::string_view from,
                                                  std::string_view storedName, std::string_view to,
                                                  std::chrono::system_clock::time_point at,
                                                  std::error_code& error) {
  // Stands as the reason when a path is refused before any copying was tried.
  error = std::make_error_code(std::errc::invalid_argument);
  const auto source = store::storedFilePath(filesFolder, from, storedName);
  if (!source) return std::nullopt;
  // Another category may have the old name free, and keeping it is preferred. Within one category
  // the source itself holds that name, so the search for a new one starts at once.
  if (to != from) {
    auto path = store::storedFilePath(filesFolder, to, storedName);
    if (!path) return std::nullopt;
    error = store::placeCopy(*source, *path);
    if (!error) return PlacedCopy(filesFolder, std::string(storedName), std::move(*path));
    // Only a taken name leads on to the generated names; `error` tells the caller about anything
    // else.
    if (error != std::errc::file_exists) return std::nullopt;
  }
  const std::string extension = lowerExtension(storedName);
  for (int later = 0; later < kStoredNameTries; ++later) {
    std::string name = catalogue::storedName(at + std::chrono::milliseconds(later), extension);
    auto path = store::storedFilePath(filesFolder, to, name);
    if (!path) break;
    error = store::placeCopy(*source, *path);
    if (!error) return PlacedCopy(filesFolder, std::move(name), std::move(*path));
    if (error != std::errc::file_exists) break;
  }
  return std::nullopt;
}

PlacedCopy::PlacedCopy(fs::path filesFolder, std::string storedName, fs::path path)
    : filesFolder_(std::move(filesFolder)),
      storedName_(std::move(storedName)),
      path_(std::move(path)) {}

// The source is marked as kept, so its destructor leaves the file to the new owner. Without that,
// growing a vector of copies could delete them.
PlacedCopy::PlacedCopy(PlacedCopy&& other) noexcept
    : filesFolder_(std::move(other.filesFolder_)),
      storedName_(std::move(other.storedName_)),
      path_(std::move(other.path_)),
      kept_(std::exchange(other.kept_, true)) {}

PlacedCopy& PlacedCopy::operator=(PlacedCopy&& other) noexcept {
  if (this != &other) {
    // Takes over the file held so far and removes it at the end of this block, unless it was kept.
    // Overwriting path_ directly would leave that file behind with no owner.
    PlacedCopy gone(std::move(*this));
    filesFolder_ = std::move(other.filesFolder_);
    storedName_ = std::move(other.storedName_);
    path_ = std::move(other.path_);
    kept_ = std::exchange(other.kept_, true);
  }
  return *this;
}

PlacedCopy::~PlacedCopy() {
  if (kept_) return;
  std::error_code ignored;
  // A destructor may run while an exception is on its way, so a failed removal is ignored rather
  // than thrown.
  fs::remove(path_, ignored);
}

FileRemoval removeStoredFile(const fs::path& filesFolder, std::string_view category,
                             std::string_view storedName, FileAtPath rule) {
  // An entry without a stored file, such as a video entry, has nothing to remove.
  if (storedName.empty()) return {StoredFileFate::None, {}};
  const auto path = store::storedFilePath(filesFolder, category, storedName);
  if (!path) return {StoredFileFate::NotAFileName, {}};
  std::error_code error;
  // OnlyAFile passes over folders and other things that are no regular file, though a link to a
  // regular file counts. The other rule looks at the link itself, so even a dangling one is found.
  const bool there = rule == FileAtPath::OnlyAFile ? fs::is_regular_file(*path, error)
                                                   : fs::exists(fs::symlink_status(*path, error));
  if (!there) return {StoredFileFate::Missing, {}};
  // Removes a link rather than its target. A folder goes only when empty; otherwise the error
  // makes it Kept.
  fs::remove(*path, error);
  if (error) return {StoredFileFate::Kept, error};
  return {StoredFileFate::Removed, {}};
}

std::size_t removeStoredFiles(
    const fs::path& filesFolder, const std::vector<StoredFile>& files,
    const std::function<void(const fs::path&, const std::error_code&)>& failed) {
  std::size_t removed = 0;
  for (const StoredFile& file : files) {
    const FileRemoval removal =
        removeStoredFile(filesFolder, file.category, file.storedName, FileAtPath::Anything);
    if (removal.fate == StoredFileFate::Removed) ++removed;
    // Only files that are there and would not go are passed to `failed`; missing ones and names
    // that form no path are neither counted nor reported.
    if (removal.fate == StoredFileFate::Kept) {
      failed(*store::storedFilePath(filesFolder, file.category, file.storedName), removal.error);
    }
  }
  return removed;
}

}  // namespace catalogue
