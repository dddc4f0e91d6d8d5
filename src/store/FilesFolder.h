// The files folder: one sub-folder per category, each holding stored copies under their
// stored names.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace store {

// The path of an entry's stored copy: <files>/<category>/<stored name>. Nothing when either
// part is not one plain name (empty, ".", "..", or holding a separator, NUL or control
// character), so no stored value can reach outside the folder.
std::optional<std::filesystem::path> storedFilePath(const std::filesystem::path& filesFolder,
                                                    std::string_view category,
                                                    std::string_view storedName);

// Puts a copy of `source` at `destination`, never replacing a file that is there: a hard link
// where both lie on one file system (the source is never written again), else a copy into a
// file created exclusively. Returns false when the destination exists or the copy fails; a
// partial copy is removed.
bool placeCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace store
