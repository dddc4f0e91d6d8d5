/*
 * Turns a request path into a category and stored name, finds the entry that names them, decides
 * whom the browser fetches it as, and only then lets the static file server build the response.
 * install() hands each request to the worker executor, where answer() runs all these steps, the
 * database query included. The session registry is held by reference and must outlive this object.
 * A path of the wrong shape, an unknown file and a forbidden one end in the same private 404.
 */
#include "CatalogueFiles.h"

#include "base/Log.h"
#include "catalogue/Entries.h"
#include "ui/session/WebApp.h"

#include "http/Percent.h"

#include <boost/asio/post.hpp>

#include <variant>

namespace server {

namespace bhttp = http::bhttp;

namespace {

// The route, the static file server and fileOf() share this prefix, so all three agree on where
// the category begins.
constexpr const char* kPrefix = "/files/";

http::StringResponse notFound(const http::RequestHeader& request) {
  return http::textResponse(request, bhttp::status::not_found, "text/plain; charset=utf-8",
                            "Not found\n");
}

// The two decoded segments after the prefix, or nothing for any other shape.
std::optional<std::pair<std::string, std::string>> fileOf(std::string_view path) {
  // "/files/music/a%20b.mp3" gives "music" and "a b.mp3"; "/files/music" has no second slash and
  // gives nothing.
  if (!path.starts_with(kPrefix)) return std::nullopt;
  path.remove_prefix(std::string_view(kPrefix).size());
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // The split comes before the decoding, so an encoded slash (%2F) cannot move the border between
  // the segments.
  auto category = http::percentDecode(path.substr(0, slash));
  auto stored = http::percentDecode(path.substr(slash + 1));
  if (!category || !stored || category->empty() || stored->empty()) return std::nullopt;
  // Checked after decoding, so "a/b" and "a%2Fb" are both refused as stored names.
  if (stored->find('/') != std::string::npos) return std::nullopt;
  return std::pair{*category, *stored};
}

// For an answer that depends on who asks (an unshared entry, or a 404 that must not tell one
// from no entry): no shared cache keeps it, and the browser's own keeps it apart per cookie.
http::Response keptPrivate(http::Response response) {
  // The response is a variant of message types; the generic lambda sets the fields on whichever
  // one it holds.
  std::visit(
      [](auto& message) {
        message.set(bhttp::field::cache_control, "private");
        message.set(bhttp::field::vary, "Cookie");
      },
      response);
  return response;
}

// A GET answered with the file from its first byte: the later ranges of one download (a
// player's, a download manager's) and revalidations are not downloads of their own.
bool startsADownload(const http::RequestHeader& request, const http::Response& response) {
  if (request.method() != bhttp::verb::get) return false;
  const auto status = std::visit([](const auto& message) { return message.result(); }, response);
  if (status == bhttp::status::ok) return true;
  if (status != bhttp::status::partial_content) return false;
  // "bytes=0-499" counts as a start, "bytes=500-" does not.
  const auto range = request[bhttp::field::range];
  return std::string_view(range.data(), range.size()).starts_with("bytes=0-");
}

// `account` is empty when a shared entry is fetched by a browser that is signed in nowhere.
void logDownload(const catalogue::Entry& entry, const std::string& account,
                 const std::string& client) {
  base::log(base::LogLevel::info, "downloaded",
            {{"account", account},
             {"client", client},
             {"category", entry.category},
             {"title", entry.title},
             {"stored", entry.storedName}});
}

}  // namespace

CatalogueFiles::CatalogueFiles(std::filesystem::path filesFolder,
                               std::shared_ptr<store::ConnectionPool> database,
                               const ui::SessionRegistry& sessions,
                               boost::asio::any_io_executor workers)
    : database_(std::move(database)),
      sessions_(sessions),
      workers_(std::move(workers)),
      files_(kPrefix, std::move(filesFolder)) {}

void CatalogueFiles::install(http::Router& router, std::shared_ptr<CatalogueFiles> files) {
  // The worker runs after this handler may have returned, so the task owns a copy of the header,
  // the responder and a share of `files`.
  router.text(kPrefix, {[files](http::StringRequest&& request, http::Responder responder) {
                          boost::asio::post(
                              files->workers_,
                              [files, header = request.base(),
                               out = std::make_shared<http::Responder>(std::move(responder))]() {
                                out->send(files->answer(header, out->clientAddress()));
                              });
                        },
                        0});
}

http::Response CatalogueFiles::answer(const http::RequestHeader& request,
                                      const std::string& client) {
  std::string_view target(request.target().data(), request.target().size());
  auto file = fileOf(http::targetPath(target));
  if (!file) return keptPrivate(notFound(request));
  std::optional<catalogue::Entry> entry;
  try {
    // A database failure becomes a 503, so that it is not taken for a missing file.
    entry = lookup(file->first, file->second);
  } catch (const std::exception&) {
    return http::textResponse(request, bhttp::status::service_unavailable,
                              "text/plain; charset=utf-8", "The catalogue cannot be read\n");
  }
  // No value means the fetch is refused, while an empty name is a permitted anonymous fetch; test
  // the optional, not the string.
  const auto account = entry ? fetchedAs(*entry, ui::WebApp::browserKeysOf(request)) : std::nullopt;
  if (!account) return keptPrivate(notFound(request));
  http::Response response = files_.serveFile(request, entry->category + "/" + entry->storedName,
                                             http::opensAsPage(entry->storedName), entry->title);
  if (startsADownload(request, response)) logDownload(*entry, *account, client);
  if (entry->shared) return response;
  return keptPrivate(std::move(response));
}

std::optional<std::string> CatalogueFiles::fetchedAs(
    const catalogue::Entry& entry, const std::vector<ui::BrowserKey>& browserKeys) const {
  // Ownership is looked for among all the names before falling back. With names "a" and "b" and an
  // entry "b" owns, the result is "b"; if neither owns it, a shared entry gives "a" and an
  // unshared one nothing.
  const std::vector<std::string> names = sessions_.identitiesOf(browserKeys);
  for (const std::string& name : names) {
    if (catalogue::accessOf(entry, name).owns) return name;
  }
  if (!entry.shared) return std::nullopt;
  return names.empty() ? std::string() : names.front();
}

std::optional<catalogue::Entry> CatalogueFiles::lookup(const std::string& category,
                                                       const std::string& storedName) {
  // The borrowed connection is a temporary of this statement, so it is not held while the file is
  // served.
  return catalogue::entryOfFile(*database_->borrow(), category, storedName);
}

}  // namespace server
