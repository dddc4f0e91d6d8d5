// The settings of the web layer: page title and assets, texts of the pages it writes itself,
// and the time limits of sessions and requests.
#pragma once

#include <chrono>
#include <filesystem>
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
};

}  // namespace ui
