// Where the program finds the folders it publishes (client/, images/, audiojs/, the icon) and,
// unless told, its data: beside itself in the build folder, or as `cmake --install` lays it out.
#pragma once

#include "ui/PublishedAssets.h"

#include <filesystem>
#include <optional>

namespace server {

// The data folder of an installed program, the one its service unit may write to.
inline const std::filesystem::path kInstalledRoot = "/var/lib/netdisk";

// The folder beside the program when it holds client/ (the build folder), else the installed
// share/netdisk folder (`../share/netdisk` from the program's bin/) when that does.
std::optional<std::filesystem::path> findAssets(const std::filesystem::path& programFolder);

// findAssets, or an error that names both places it looked.
std::filesystem::path requireAssets(const std::filesystem::path& programFolder);

// What the program publishes from `folder` (findAssets) beside the toolkit's client/: images/,
// audiojs/ (the audio player) and the icon, favicon.ico.
ui::PublishedAssets programAssets(const std::filesystem::path& folder);

// The program's folder when its assets lie beside it (run from the build folder), else
// kInstalledRoot: an installed bin/ is no place for data.
std::filesystem::path defaultRoot(const std::filesystem::path& programFolder);

}  // namespace server
