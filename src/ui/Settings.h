// The settings of the web layer: page title and assets, texts of the pages it writes itself,
// the time limits of sessions and requests, and how many sessions there may be.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A session ends after this long without a request from its page: 1000 minutes.
inline constexpr std::chrono::milliseconds kSessionTimeout = std::chrono::minutes(1000);
// The page gives up on a request left unanswered this long: 500 minutes.
inline constexpr std::chrono::milliseconds kAjaxTimeout = std::chrono::minutes(500);

struct Settings {
  std::string title;
  std::string favicon = "favicon.ico";
  // Scripts every page loads in its head, by address relative to the page.
  std::vector<std::string> customFiles;

  std::string loadingMessage;
  std::string unavailableMessage;
  std::string invalidSessionMessage;
  std::string terminateMessage;
  // The plain page of a refused new session (too many sessions).
  std::string busyMessage = "The server is busy; please try again later.";
  std::string connectionError = "Connection Error";
  std::string retrying = "Retrying...";
  std::string yes = "Yes";
  std::string no = "No";
  std::string ok = "OK";

  // Pages with the placeholders "[###message###]" and "[###url###]".
  std::string exceptionTemplate;       // a session could not start
  std::string invalidSessionTemplate;  // a request named a session that is gone
  std::string terminateTemplate;       // the farewell page

  std::chrono::milliseconds sessionTimeout = kSessionTimeout;
  std::chrono::milliseconds ajaxTimeout = kAjaxTimeout;
  // How long an ended session stays before it is freed.
  std::chrono::milliseconds terminateGrace{2000};
  // A session whose page has sent no event yet ends after this; sessionTimeout applies once
  // it has sent one.
  std::chrono::milliseconds silentSessionTimeout{120000};
  // How long a request that came before an earlier one of its page waits for that one.
  std::chrono::milliseconds heldRequestTimeout{30000};

  // How many sessions may be live: in total, of one client address whatever their pages have
  // sent, and of one address whose pages have not sent an event yet (working pages never
  // count among those). A new page past the first two limits takes the place of the session
  // idle longest, if it has been idle for idleBeforeEviction, of its own address or, when the
  // table is full, of the address that holds the most; else it is refused, as it always is
  // past the third.
  std::size_t maxSessions = 50000;
  std::size_t maxSessionsPerAddress = 10000;
  std::size_t maxSilentSessionsPerAddress = 200;
  // Longer than an open page is ever idle: its clock ticks every second, and browsers let a
  // page in a background tab tick once a minute at the least.
  std::chrono::milliseconds idleBeforeEviction = std::chrono::minutes(5);

  // This process's name where several serve behind a load balancer that routes by cookie:
  // every page that starts a session sets the route cookie to it, so the page's later requests
  // reach the process that holds the session. Empty: no route cookie.
  std::string node;

  // Folders whose names what a visitor is shown of an error leaves out (the log keeps them):
  // paths below them are shown relative to them.
  std::vector<std::filesystem::path> privateFolders;

  // Holds one cache folder per session, for its uploads.
  std::filesystem::path cacheRoot;

  // Uploads are refused before their body is read when larger than the limit (none: any size
  // is taken), or when they would leave less than the reserve free on the file system of the
  // cache folder or of any of the folders that completed uploads are copied into.
  std::optional<std::uint64_t> uploadSizeLimit;
  std::uint64_t freeSpaceReserve = std::uint64_t{1} << 30;
  std::vector<std::filesystem::path> uploadFolders;
  // A resumable upload that no request has named for this long is removed with its bytes.
  std::chrono::seconds uploadExpiry = std::chrono::hours(1);
  // What the upload dialog shows for an upload refused, or cut off, for its size or for want
  // of room on the disk, and for a file name that is not UTF-8 once percent-decoded.
  std::string uploadTooLarge = "Upload failed: the file is too large";
  std::string uploadNoSpace = "Upload failed: not enough disk space";
  std::string uploadBadName = "Upload failed: the file name is not valid UTF-8";
};

}  // namespace ui
