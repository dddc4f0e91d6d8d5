// The data folder as the service's user must find it: made by `init-db`, never by `serve`, and
// owned by the folder's owner even when an operator runs the program as root.
#pragma once

#include <filesystem>
#include <string>

namespace server {

// Throws when `root` is no folder, with the command line that makes it. `serve` never makes the
// root: run as root, it would make a folder that the service's user cannot write to.
void requireRoot(const std::filesystem::path& root);

// Makes files/, cache/ and temp/ in `root`, which must exist. When this process runs as root and
// `root` belongs to another user, gives those three to the root's owner and group.
void makeDataFolders(const std::filesystem::path& root);

// When this process runs as root and `root` belongs to another user, gives `file` (one this
// process made in the root, such as the database) to the root's owner and group. Throws when
// that fails.
void giveToRootOwner(const std::filesystem::path& root, const std::filesystem::path& file);

// When this process runs as root, `root` belongs to root and the service's user (netdisk) exists,
// what to do so that the service can write to it; else empty.
std::string rootOwnerAdvice(const std::filesystem::path& root);

}  // namespace server
