/*
 * Deletes an entry or a whole folder through the catalogue and turns the outcome into either no
 * answer, meaning the caller may go on, or the HTTP response to send. The function at the end
 * picks one of two helpers by the resource's kind. An entry whose stored file stays is an error to
 * the client, while files left over from a folder are only logged.
 */
#include "Removal.h"

#include "app/ActivityLog.h"
#include "base/Log.h"
#include "catalogue/Entries.h"
#include "catalogue/Folders.h"

namespace dav {

namespace {

std::optional<http::Response> removeEntry(DavRequest& request, const catalogue::Entry& entry) {
  const catalogue::FileRemoval removal = catalogue::deleteEntry(
      request.database, request.services.filesFolder, entry, catalogue::FileAtPath::OnlyAFile);
  // Returns before the event below, so that an entry whose file stays is never recorded as
  // deleted.
  if (removal.fate == catalogue::StoredFileFate::Kept) {
    base::log(base::LogLevel::error, "delete_failed",
              {{"message", "the stored file cannot be removed"},
               {"stored", entry.storedName},
               {"reason", removal.error.message()}});
    return plainAnswer(request, 500, "The file could not be removed.\n");
  }
  app::logEntryEventOf(request.client, "deleted", request.account,
                       {entry.category, entry.title, entry.storedName, entry.size});
  return std::nullopt;
}

std::optional<http::Response> removeFolder(DavRequest& request, const Resource& resource) {
  // The resource carries only the folder's key, so the row is read again; it may have gone since
  // the path was resolved.
  const auto folder = catalogue::folderByKey(request.database, resource.folderId);
  if (!folder) return plainAnswer(request, 404, "Not found.\n");
  const catalogue::TreeRemoval removal = catalogue::deleteFolderTree(
      request.database, request.services.filesFolder, *folder, catalogue::FileAtPath::OnlyAFile);
  base::log(base::LogLevel::info, "folder_deleted",
            {{"account", request.account},
             {"client", request.client},
             {"category", folder->category},
             {"folder", folder->name},
             {"entries", removal.entries},
             {"folders", removal.folders}});
  // Files that stay do not change the answer here: the folder is already deleted, and each
  // leftover gets its own log line with its path.
  for (const auto& [path, error] : removal.keptFiles) {
    base::log(base::LogLevel::error, "delete_failed",
              {{"message", "a stored file cannot be removed"},
               {"path", path.string()},
               {"reason", error.message()}});
  }
  return std::nullopt;
}

}  // namespace

std::optional<http::Response> removeResource(DavRequest& request, const Resource& resource) {
  if (resource.kind == Resource::Kind::Entry) return removeEntry(request, *resource.entry);
  // Every kind but Entry goes this way, so the caller must pass a real folder: the mount or a
  // category would arrive with folderId 0.
  return removeFolder(request, resource);
}

}  // namespace dav
