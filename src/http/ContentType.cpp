/*
 * Looks the text after a file name's last dot up in a fixed table of extensions and gives the
 * media type beside it. A name without a usable or known extension gets application/octet-stream,
 * so the caller has a type for any name.
 */
#include "StaticFiles.h"

#include "BeastSupport.h"

#include <array>
#include <utility>

namespace http {

std::string_view contentTypeFor(std::string_view fileName) {
  // The views point at string literals, so the returned type stays valid for the whole run. Keep
  // the count equal to the rows: a spare, empty row would match the empty extension of "name." and
  // return an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"map", "application/json; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
      {"xml", "application/xml; charset=utf-8"},
      {"svg", "image/svg+xml; charset=utf-8"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"m4a", "audio/mp4"},
      {"flac", "audio/flac"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"ogv", "video/ogg"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"swf", "application/x-shockwave-flash"},
      {"rar", "application/vnd.rar"},
  }};
  const auto dot = fileName.rfind('.');
  // A slash after the last dot puts that dot in a folder's name: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) {
    return "application/octet-stream";
  }
  // Only the last part counts: "a.tar.gz" is looked up as "gz", which is not in the table.
  const std::string_view extension = fileName.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (equalsIgnoringCase(extension, known)) return type;
  }
  return "application/octet-stream";
}

}  // namespace http
