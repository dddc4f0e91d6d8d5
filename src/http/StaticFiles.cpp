/*
 * Answers a GET or HEAD with a file beneath a folder. serve() turns the request target into a
 * relative path and hands it to serveFile(), which opens the file once and takes its size,
 * validators and bytes from that one descriptor. The checks run in a fixed order: preconditions
 * (412), an unchanged copy (304), then the range (416 or 206), before the body goes out from
 * memory or as a file. Both methods only read the prefix and folder set at construction, so
 * nothing is carried from one request to the next.
 */
#include "StaticFiles.h"

#include "HttpDate.h"
#include "PathSafety.h"
#include "Percent.h"
#include "Range.h"
#include "base/Ascii.h"
#include "http/detail/BeastSupport.h"

#include <boost/beast/core/string.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace http {
namespace {

// Files up to this size go out from memory with their header in one write: for a few KiB,
// sendfile(2) after a header of its own costs more system calls and packets than the bytes.
constexpr std::uint64_t kInMemoryLimit = std::uint64_t{64} * 1024;

// `length` bytes of the file from `offset`; nothing when the file holds fewer now.
std::optional<std::string> readWhole(int file, std::uint64_t offset, std::uint64_t length) {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  // pread may return fewer bytes than asked, so each round continues at offset + got. A return of
  // 0 is the end of the file: it has shrunk since its size was taken. A length of 0 skips the loop
  // and gives an empty string, which is not a failure.
  while (got < length) {
    const ssize_t read =
        ::pread(file, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return std::nullopt;
    got += static_cast<std::size_t>(read);
  }
  return bytes;
}

// Whether a list of entity tags names the file: "*" always does. Weakly (If-None-Match), a W/
// tag still names the same bytes; strongly (If-Match), only the file's own tag does.
bool tagListHits(std::string_view header, const std::string& etag, bool weakly) {
  // Cutting at every comma cannot split the file's own tag, which holds only hex digits and a dash
  // between its quotes. For the tag "5-a", the list W/"5-a", "7-b" hits weakly, once W/ is
  // dropped, but not strongly.
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view tag = base::trim(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    if (tag == "*") return true;
    if (weakly && tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == etag) return true;
  }
  return false;
}

// If-Match, else If-Unmodified-Since, when the file is no longer the one the client means: a
// resuming client must not be given a part of other bytes (RFC 9110 13.2.2, steps 1 and 2).
bool preconditionFails(const RequestHeader& request, const FileFacts& facts) {
  const auto match = request.find(bhttp::field::if_match);
  // If-Match decides alone when present; the date is looked at only without it, as it cannot tell
  // two changes within one second apart.
  if (match != request.end()) return !tagListHits(toStd(match->value()), facts.etag, false);
  const auto since = request.find(bhttp::field::if_unmodified_since);
  if (since == request.end()) return false;
  const auto date = parseHttpDate(base::trim(toStd(since->value())));
  // A date that does not parse leaves the condition out: the request goes on as if the field were
  // absent.
  return date && facts.modified > *date;
}

bool isNotModified(const RequestHeader& request, const FileFacts& facts) {
  const auto noneMatch = request.find(bhttp::field::if_none_match);
  // A tag list that misses means the file has changed, even if If-Modified-Since would say
  // otherwise, so the date is not consulted then.
  if (noneMatch != request.end()) return tagListHits(toStd(noneMatch->value()), facts.etag, true);
  const auto since = request.find(bhttp::field::if_modified_since);
  if (since == request.end()) return false;
  const auto date = parseHttpDate(base::trim(toStd(since->value())));
  return date && facts.modified <= *date;
}

// If-Range keeps the Range only while the file is still the one the client has a part of.
bool rangeStillApplies(const RequestHeader& request, const FileFacts& facts) {
  const auto ifRange = request.find(bhttp::field::if_range);
  if (ifRange == request.end()) return true;
  // The first characters tell a tag from a date. A weak tag does not promise equal bytes, so it
  // cancels the range. A date must equal the file's exactly, not merely be later, and one that
  // does not parse cancels the range too.
  const std::string_view value = base::trim(toStd(ifRange->value()));
  if (value.starts_with("\"")) return value == facts.etag;
  if (value.starts_with("W/")) return false;
  const auto date = parseHttpDate(value);
  return date && *date == facts.modified;
}

RangeAnswer rangeFor(const RequestHeader& request, const FileFacts& facts) {
  const auto range = request.find(bhttp::field::range);
  if (range == request.end() || !rangeStillApplies(request, facts)) return {};
  return parseRange(toStd(range->value()), facts.size);
}

bool isReadMethod(const RequestHeader& request) {
  return request.method() == bhttp::verb::get || request.method() == bhttp::verb::head;
}

Response plainText(const RequestHeader& request, bhttp::status status, std::string body) {
  return textResponse(request, status, "text/plain; charset=utf-8", std::move(body));
}

Response methodNotAllowed(const RequestHeader& request) {
  StringResponse response = textResponse(request, bhttp::status::method_not_allowed,
                                         "text/plain; charset=utf-8", "Only GET and HEAD.\n");
  // HTTP requires a 405 to list the methods that are allowed.
  response.set(bhttp::field::allow, "GET, HEAD");
  return response;
}

Response notFound(const RequestHeader& request) {
  return plainText(request, bhttp::status::not_found, "Not found.\n");
}

// Keeps what a printable ASCII header parameter may hold; other characters become '_'.
std::string asciiFallback(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    // char may be signed, which would make bytes from 0x80 up negative and break the comparisons
    // below.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c < 0xC0) continue;  // continuation bytes: one '_' per character
    // A quote or backslash would end or escape the quoted parameter, and a control character could
    // break the header line. An é in UTF-8 is C3 A9: C3 becomes '_' and A9 was skipped above, so
    // one '_' is left.
    out.push_back(c < 0x20 || c >= 0x7f || ch == '"' || ch == '\\' ? '_' : ch);
  }
  return out;
}

// Sends the name twice: clients that know filename* take the full UTF-8 name from it, others fall
// back to the ASCII one.
std::string contentDisposition(bool attachment, std::string_view name) {
  return std::string(attachment ? "attachment" : "inline") + "; filename=\"" + asciiFallback(name) +
         "\"; filename*=UTF-8''" + percentEncodeAttribute(name);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string_view baseName(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

// The answer's header, carried in a bodiless message since only messages set keep-alive.
bhttp::response<bhttp::empty_body> fileHeader(const RequestHeader& request, const FileFacts& facts,
                                              std::string_view relativePath) {
  // 200 is only the starting status: serveFile() changes it to 304 or 206 while keeping the fields
  // set here.
  bhttp::response<bhttp::empty_body> header{bhttp::status::ok, request.version()};
  header.keep_alive(keepsAlive(request));
  header.set(bhttp::field::content_type, toBeast(contentTypeFor(baseName(relativePath))));
  header.set(bhttp::field::accept_ranges, "bytes");
  header.set(bhttp::field::etag, facts.etag);
  header.set(bhttp::field::last_modified, facts.lastModified);
  return header;
}

Response preconditionFailed(const RequestHeader& request) {
  return plainText(request, bhttp::status::precondition_failed, "Precondition failed.\n");
}

Response unsatisfiable(const RequestHeader& request, const FileFacts& facts) {
  StringResponse response = textResponse(request, bhttp::status::range_not_satisfiable,
                                         "text/plain; charset=utf-8", "Range not satisfiable.\n");
  response.set(bhttp::field::content_range, "bytes */" + std::to_string(facts.size));
  return response;
}

}  // namespace

FileFacts fileFactsOf(const struct stat& st) {
  const auto modifiedNs = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                          static_cast<unsigned long long>(st.st_mtim.tv_nsec);
  // "size-change" in hex; to_chars, since a listing makes one for each of its files.
  std::string etag(1, '"');
  // Two quotes, a dash and twice at most 16 hex digits make 35 characters, so the string does not
  // grow again. The 16 characters of hex hold any 64-bit value, so to_chars cannot run out of
  // room. A size of 255 changed at exactly 1 s gives "ff-3b9aca00".
  etag.reserve(36);
  char hex[16];
  auto appendHex = [&](unsigned long long value) {
    etag.append(hex, std::to_chars(hex, hex + sizeof hex, value, 16).ptr);
  };
  appendHex(static_cast<unsigned long long>(st.st_size));
  etag += '-';
  appendHex(modifiedNs);
  etag += '"';
  return {static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, std::move(etag),
          formatHttpDate(st.st_mtim.tv_sec)};
}

StaticFiles::StaticFiles(std::string urlPrefix, std::filesystem::path folder)
    : prefix_(std::move(urlPrefix)), folder_(std::move(folder)) {}

Response StaticFiles::serve(const RequestHeader& request) const {
  if (!isReadMethod(request)) return methodNotAllowed(request);
  const std::string_view path = targetPath(toStd(request.target()));
  if (!path.starts_with(prefix_)) return notFound(request);
  const auto relative = safePathFromUrl(path.substr(prefix_.size()));
  // An unacceptable path gets the same 404 as a missing file.
  if (!relative) return notFound(request);
  return serveFile(request, *relative);
}

Response StaticFiles::serveFile(const RequestHeader& request, std::string_view relativePath,
                                bool attachment, std::string_view downloadName) const {
  // Checked again here because callers may come directly, without serve().
  if (!isReadMethod(request)) return methodNotAllowed(request);
  beast::error_code ec;
  FileSlice file = openBeneath(folder_, relativePath, ec);
  struct stat st {};
  // fstat asks the open descriptor, not the path, so the facts belong to the file that is sent
  // even if its name is replaced meanwhile. Folders, pipes and devices are answered like missing
  // files.
  if (ec || ::fstat(file.native_handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return notFound(request);
  }
  const FileFacts facts = fileFactsOf(st);
  auto header = fileHeader(request, facts, relativePath);
  // A downloadName without attachment still sets the field, as "inline" with that name; an
  // attachment without one is saved under the file's own name.
  if (attachment || !downloadName.empty()) {
    header.set(bhttp::field::content_disposition,
               contentDisposition(attachment,
                                  downloadName.empty() ? baseName(relativePath) : downloadName));
  }
  // This order matters: a failed precondition wins over a 304, and a 304 over the range, so a
  // client with a current copy is not sent a part of it.
  if (preconditionFails(request, facts)) return preconditionFailed(request);
  if (isNotModified(request, facts)) {
    header.result(bhttp::status::not_modified);
    // A 304 has no body to describe; the ETag and Last-Modified stay so the client can refresh its
    // stored copy.
    header.erase(bhttp::field::content_type);
    return StringResponse{std::move(header.base())};
  }

  const RangeAnswer range = rangeFor(request, facts);
  if (range.kind == RangeAnswer::Kind::Unsatisfiable) return unsatisfiable(request, facts);
  std::uint64_t length = facts.size;
  std::uint64_t offset = 0;
  if (range.kind == RangeAnswer::Kind::Part) {
    header.result(bhttp::status::partial_content);
    // The last position is inclusive, hence the - 1: 100 bytes from 200 of a 1000-byte file read
    // "bytes 200-299/1000".
    header.set(bhttp::field::content_range, "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.first + range.length - 1) +
                                                "/" + std::to_string(facts.size));
    // Both ways of sending need the range: readWhole() takes the absolute offset, the file body
    // goes by the window.
    length = range.length;
    offset = range.first;
    file.window(range.first, range.length, ec);
    if (ec) return notFound(request);
  }

  if (request.method() == bhttp::verb::head) {
    StringResponse response{std::move(header.base())};
    // HEAD announces the length a GET would send, without a body.
    response.content_length(length);
    return response;
  }
  if (length <= kInMemoryLimit) {
    // The header is moved from only after a full read, so a failed one can still fall through to
    // the file response with the header intact.
    if (auto bytes = readWhole(file.native_handle(), offset, length)) {
      StringResponse response{std::move(header.base())};
      response.body() = std::move(*bytes);
      response.prepare_payload();
      return response;
    }
  }
  FileResponse response{std::move(header.base())};
  response.body().reset(std::move(file), ec);
  if (ec) return notFound(request);
  // Must follow reset(), since the Content-Length is taken from the body then in place.
  response.prepare_payload();
  return response;
}

bool opensAsPage(std::string_view fileName) {
  // Judged by content type, so every extension mapped to such a type counts, in any case: "A.HTM"
  // does. A new table row whose type contains "html", "xml" or "svg" is covered without a change
  // here.
  const std::string_view type = contentTypeFor(fileName);
  return type.find("html") != std::string_view::npos ||
         type.find("xml") != std::string_view::npos || type.find("svg") != std::string_view::npos;
}

std::string_view contentTypeFor(std::string_view fileName) {
  // The count must match the rows: a spare row would be an empty pair, which a name ending in a
  // dot would match, giving an empty type.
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
  // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) {
    return "application/octet-stream";
  }
  const std::string_view extension = fileName.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (base::equalsIgnoringCase(extension, known)) return type;
  }
  return "application/octet-stream";
}

}  // namespace http
