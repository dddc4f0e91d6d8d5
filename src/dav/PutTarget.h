// Where a new or replaced file goes in the tree: what PUT, COPY and MOVE ask of a destination
// that is to hold an entry.
#pragma once

#include "DavRequest.h"
#include "Tree.h"

#include "catalogue/Categories.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace dav {

struct EntryTarget {
  // The entry the name finds, to be replaced; none for a new entry.
  std::optional<catalogue::Entry> replaced = {};
  const catalogue::Category* category = nullptr;
  std::int64_t folderId = 0;  // 0: the category itself
  std::string title = {};     // a new entry's
  // The path the entry then has: the request's, or for a name given at 我的文件/ itself, the
  // path in the category the extension rule chose.
  DavPath path = {};
};

// The target of a file written at `resolution` by `account`, or the refusal to answer (Put.h
// lists them). A name at 我的文件/ itself is looked up in the category of its extension.
std::variant<EntryTarget, http::Response> entryTarget(DavRequest& request,
                                                      const Resolution& resolution);

}  // namespace dav
