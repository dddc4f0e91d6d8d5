// Removing a resource of the tree with what lies below it: DELETE, and the destination a COPY
// or MOVE overwrites.
#pragma once

#include "DavRequest.h"
#include "Tree.h"

#include <optional>

namespace dav {

// Removes `resource` (an entry or a folder of one's own that the account may write: the caller
// checks) and logs each entry removed as the page does. Nothing when all of it went; else the
// answer to give: 404 when it was gone meanwhile, 500 when a stored file could not be removed
// (for an entry, which then stays as it was; below a folder, whose rows are gone, the files
// are logged).
std::optional<http::Response> removeResource(DavRequest& request, const Resource& resource);

}  // namespace dav
