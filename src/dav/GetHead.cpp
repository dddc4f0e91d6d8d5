// GET and HEAD: an entry's stored file through the files/ sending path (http::StaticFiles:
// Range, ETag, Last-Modified and the conditional requests), a video-on-demand entry's Internet
// shortcut, and for a collection a short note (a browser that opens the address learns what it
// is). Every answer depends on who signed in, so none is kept by a shared cache.
#include "LiveProperties.h"
#include "Methods.h"
#include "Tree.h"
#include "TreeNames.h"

#include "app/ActivityLog.h"
#include "base/Log.h"

#include <variant>

namespace dav {

namespace bhttp = http::bhttp;

namespace {

http::Response keptPrivate(http::Response response) {
  std::visit([](auto& message) { message.set(bhttp::field::cache_control, "private"); }, response);
  return response;
}

http::Response shortcut(DavRequest& request, const Resource& entry) {
  const ResourceFacts facts = factsOf(request.services.filesFolder, entry);
  http::Response response = http::textResponse(
      request.header, bhttp::status::ok, kShortcutContentType, shortcutBody(entry.entry->playUrl));
  auto& message = std::get<http::StringResponse>(response);
  message.set(bhttp::field::etag, facts.file->etag);
  message.set(bhttp::field::last_modified, facts.file->lastModified);
  return response;
}

// As files/ logs it: a GET answered from the file's first byte.
void logDownload(const DavRequest& request, const catalogue::Entry& entry,
                 const http::Response& response) {
  if (request.header.method() != bhttp::verb::get) return;
  const auto status = std::visit([](const auto& message) { return message.result(); }, response);
  const std::string_view range = request.headerValue(bhttp::field::range);
  if (status != bhttp::status::ok &&
      !(status == bhttp::status::partial_content && range.starts_with("bytes=0-"))) {
    return;
  }
  base::log(base::LogLevel::info, "downloaded",
            {{"account", request.account},
             {"client", request.client},
             {"category", entry.category},
             {"title", entry.title},
             {"stored", entry.storedName}});
}

}  // namespace

http::Response getOrHead(DavRequest& request) {
  const Resolution found = resolve(request.database, request.account, request.path);
  const Resource& resource = found.resource;
  if (!resource.exists()) return keptPrivate(plainAnswer(request, 404, "Not found.\n"));
  if (resource.collection()) {
    return keptPrivate(
        plainAnswer(request, 200,
                    "This is a folder of the net disk's WebDAV door; open it with a WebDAV "
                    "client (a network drive, Finder, GNOME Files, davfs2, rclone).\n"));
  }
  const catalogue::Entry& entry = *resource.entry;
  if (isVideoOnDemand(entry)) return keptPrivate(shortcut(request, resource));
  http::Response response = request.services.files.serveFile(
      request.header, entry.category + "/" + entry.storedName, http::opensAsPage(entry.storedName),
      resource.path.segments.back());
  logDownload(request, entry, response);
  return keptPrivate(std::move(response));
}

}  // namespace dav
