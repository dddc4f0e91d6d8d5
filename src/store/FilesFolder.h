// The files folder: one sub-folder per category, each holding stored copies under their
// stored names.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace store {

// The path of an entry's stored copy: <files>/<category>/<stored name>. Nothing when either
// part is not one plain name (empty, ".", "..", or holding a separator, NUL or control
// character), so no stored value can reach outside the folder.
std::optional<std::filesystem::path> storedFilePath(const std::filesystem::path& filesFolder,
                                                    std::string_view category,
                                                    std::string_view storedName);

// Puts a copy of `source` at `destination`, never replacing a file that is there: a hard link
// where both lie on one file system (the source is never written again), else a copy into a
// file created exclusively, made by the kernel where it copies between the two file systems
// and through a buffer where it does not. Returns no error once the copy is in place and on
// the disk: its bytes and its name in its folder synced (fsync), so that an entry written
// afterwards never names a file that a power cut takes back. std::errc::file_exists when the
// destination exists (it is left as it was); else the error of the step that failed
// (no_space_on_device when the destination's file system is full), with any copy removed.
std::error_code placeCopy(const std::filesystem::path& source,
                          const std::filesystem::path& destination);

// Places the copy as placeCopy does but syncs nothing: for many copies at once, which
// syncFileSystem() then brings to the disk together. Returns the errors placeCopy returns but
// those of the syncs.
std::error_code placeCopyUnsynced(const std::filesystem::path& source,
                                  const std::filesystem::path& destination);

// Brings everything written to the file system that holds `path` to the disk (syncfs): the
// bytes and the names of every copy placeCopyUnsynced() placed there, in one call instead of
// two syncs a copy. Returns the error of the open or the sync (since Linux 5.8 also a write-back
// error of that file system since the last such call).
std::error_code syncFileSystem(const std::filesystem::path& path);

// Syncs `folder`'s list of names to the disk (fsync of the folder), as after creating a
// sub-folder in it. Returns the error of the open or the sync.
std::error_code syncFolder(const std::filesystem::path& folder);

}  // namespace store
