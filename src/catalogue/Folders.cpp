#include "Folders.h"

#include "store/CaseFold.h"
#include "store/DavStatements.h"

namespace catalogue {

namespace {

// A row of kFolderByKey, kFolderByName and kFoldersIn.
Folder folderOfRow(const std::vector<store::Value>& row) {
  return {.id = row[0].asInt(),
          .owner = row[1].asText(),
          .category = row[2].asText(),
          .parentId = row[3].asInt(),
          .name = row[4].asText(),
          .date = row[5].asText()};
}

std::optional<Folder> firstFolder(const store::Rows& rows) {
  if (rows.rows.empty()) return std::nullopt;
  return folderOfRow(rows.rows.front());
}

bool sameKey(std::string_view left, std::string_view right) {
  return store::compareCaseFolded(left, right) == 0;
}

// Refuses a place that is not the category itself or a folder of `owner` in `category`.
void requirePlace(store::Database& database, std::string_view owner, std::string_view category,
                  std::int64_t parentId) {
  if (parentId == 0) return;
  const auto parent = folderByKey(database, parentId);
  if (!parent || !sameKey(parent->owner, owner) || !sameKey(parent->category, category)) {
    throw TreeRefusal(TreeRefusal::Reason::NoSuchPlace,
                      "there is no folder " + std::to_string(parentId) + " of " +
                          std::string(owner) + " in " + std::string(category));
  }
}

// Runs `write`, which writes a folder's name into a place; a taken name is refused as such.
template <class Write>
auto writingName(const std::string& name, Write write) {
  try {
    return write();
  } catch (const store::StoreError& error) {
    if (error.kind() != store::StoreError::Kind::Duplicate) throw;
    throw TreeRefusal(TreeRefusal::Reason::NameTaken, "a folder named " + name + " is there");
  }
}

}  // namespace

std::optional<Folder> folderByKey(store::Database& database, std::int64_t id) {
  return firstFolder(database.query(store::sql::kFolderByKey, {id}));
}

std::optional<Folder> folderByName(store::Database& database, std::string_view owner,
                                   std::string_view category, std::int64_t parentId,
                                   std::string_view name) {
  return firstFolder(database.query(store::sql::kFolderByName, {owner, category, parentId, name}));
}

std::vector<Folder> foldersIn(store::Database& database, std::string_view owner,
                              std::string_view category, std::int64_t parentId) {
  std::vector<Folder> folders;
  for (const auto& row : database.query(store::sql::kFoldersIn, {owner, category, parentId}).rows) {
    folders.push_back(folderOfRow(row));
  }
  return folders;
}

std::int64_t addFolder(store::Database& database, const std::string& owner,
                       const std::string& category, std::int64_t parentId, const std::string& name,
                       const std::string& date) {
  requirePlace(database, owner, category, parentId);
  return writingName(name, [&] {
    return database.insertReturningKey(store::sql::kAddFolder,
                                       {owner, category, parentId, name, date});
  });
}

}  // namespace catalogue
