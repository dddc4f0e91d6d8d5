/*
 * Decides from the program's own folder where its published folders and its data lie. The test in
 * both cases is whether client/ exists, first beside the program and, for the assets alone, then
 * at the installed place.
 */
#include "ProgramFolders.h"

#include <stdexcept>
#include <system_error>

namespace server {

namespace fs = std::filesystem;

namespace {

bool holdsAssets(const fs::path& folder) {
  // With the error_code overload a missing or unreadable folder counts as no, without throwing.
  std::error_code error;
  return fs::is_directory(folder / "client", error);
}

// The build sets the relative path from the install layout (GNUInstallDirs): share/netdisk from
// bin/.
fs::path installedAssets(const fs::path& programFolder) {
  // Works on the text alone: /usr/bin with ../share/netdisk becomes /usr/share/netdisk, and
  // symbolic links are not resolved.
  return (programFolder / NETDISK_INSTALLED_ASSETS).lexically_normal();
}

}  // namespace

std::optional<fs::path> findAssets(const fs::path& programFolder) {
  if (holdsAssets(programFolder)) return programFolder;
  if (holdsAssets(installedAssets(programFolder))) return installedAssets(programFolder);
  return std::nullopt;
}

fs::path requireAssets(const fs::path& programFolder) {
  if (auto assets = findAssets(programFolder)) return *assets;
  throw std::runtime_error("the published folders (client/, images/, audiojs/) are neither in " +
                           programFolder.string() + " nor in " +
                           installedAssets(programFolder).string() +
                           "; install the program with `cmake --install`");
}

ui::PublishedAssets programAssets(const fs::path& folder) {
  return {folder, {"images", "audiojs"}, {"favicon.ico"}};
}

fs::path defaultRoot(const fs::path& programFolder) {
  // The installed assets are not looked for here, so a program without any assets gets
  // kInstalledRoot too.
  return holdsAssets(programFolder) ? programFolder : kInstalledRoot;
}

}  // namespace server
