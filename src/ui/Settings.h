// The settings of the web layer: page title and assets, texts of the pages it writes itself,
// and the time limits of sessions and requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct Settings {
  std::string title;
  std::string favicon = "favicon.ico";
  // Scripts every page loads in its head, by address relative to the page.
  std::vector<std::string> customFiles;

  std::string loadingMessage;
  std::string unavailableMessage;
  std::string invalidSessionMessage;
  std::string terminateMessage;
  std::string connectionError = "Connection Error";
  std::string retrying = "Retrying...";
  std::string yes = "Yes";
  std::string no = "No";
  std::string ok = "OK";

  // Pages with the placeholders "[###message###]" and "[###url###]".
  std::string exceptionTemplate;       // a session could not start
  std::string invalidSessionTemplate;  // a request named a session that is gone
  std::string terminateTemplate;       // the farewell page

  std::chrono::milliseconds sessionTimeout{60000000};
  std::chrono::milliseconds ajaxTimeout{30000000};
  // How long an ended session stays before it is freed.
  std::chrono::milliseconds terminateGrace{2000};

  // Holds one cache folder per session, for its uploads.
  std::filesystem::path cacheRoot;

  // Uploads are refused before their body is read when larger than the limit (none: any size
  // is taken), or when they would leave less than the reserve free on the file system of the
  // cache folder or of any of the folders that completed uploads are copied into.
  std::optional<std::uint64_t> uploadSizeLimit;
  std::uint64_t freeSpaceReserve = std::uint64_t{1} << 30;
  std::vector<std::filesystem::path> uploadFolders;
  // What the upload dialog shows for an upload refused, or cut off, for its size or for want
  // of room on the disk.
  std::string uploadTooLarge = "Upload failed: the file is too large";
  std::string uploadNoSpace = "Upload failed: not enough disk space";
};

}  // namespace ui
