// Serves the files beneath one folder: GET and HEAD, Range, ETag and Last-Modified; If-Match
// and If-Unmodified-Since that the file no longer meets are answered 412.
#pragma once

#include "Message.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct stat;

namespace http {

class StaticFiles {
 public:
  // `urlPrefix` is the path the folder is published under ("/client/"); `folder` is opened
  // beneath, never escaped: traversal in any spelling, and symlinks, are answered 404.
  StaticFiles(std::string urlPrefix, std::filesystem::path folder);

  // Answers a GET or HEAD for a path under the prefix. Other methods get 405.
  Response serve(const RequestHeader& request) const;

  // Like serve() for a path relative to the folder that the caller has already resolved
  // (for access-checked folders); `attachment` sends the file for saving, not showing.
  Response serveFile(const RequestHeader& request, std::string_view relativePath,
                     bool attachment = false, std::string_view downloadName = {}) const;

 private:
  std::string prefix_;
  std::filesystem::path folder_;
};

// The validators serveFile answers a file with: its size, its last change (whole seconds), its
// entity tag (strong: the size and the change to the nanosecond) and that change as an HTTP date.
struct FileFacts {
  std::uint64_t size = 0;
  std::time_t modified = 0;
  std::string etag;
  std::string lastModified;
};
FileFacts fileFactsOf(const struct stat& st);

// Whether a browser would run a file of this name as a page (HTML, SVG, XML): such a stored
// file goes out for saving only, never shown from the server's own origin.
bool opensAsPage(std::string_view fileName);

// The content type for a file name, by its extension; application/octet-stream when unknown.
std::string_view contentTypeFor(std::string_view fileName);

}  // namespace http
