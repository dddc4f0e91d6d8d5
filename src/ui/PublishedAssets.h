// The folders and files a web server publishes beside the toolkit's endpoints (ui::WebServer).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ui {

// What is published from one folder: always its client/, the toolkit's browser runtime that
// every page loads, and the program's own folders and files.
struct PublishedAssets {
  std::filesystem::path root;
  std::vector<std::string> folders;  // each served under /NAME/ from root/NAME
  std::vector<std::string> files;    // each served at /NAME from root/NAME
};

}  // namespace ui
