#include "Catalogue.h"

#include "store/CaseFold.h"
#include "store/Statements.h"

namespace catalogue {

Entry currentEntry(const store::DataSet& list) {
  auto text = [&list](const char* field) { return list.field(field).asText(); };
  return {.id = list.field("FID").asInt(),
          .title = text("FTitleName"),
          .storedName = text("FResName"),
          .playUrl = text("FPlayURL"),
          .size = text("FSize"),
          .date = text("FDate"),
          .category = text("FType"),
          .shared = list.field("FIsShare").asBool(),
          .owner = text("FOwner")};
}

Access accessOf(const Entry& entry, std::string_view account) {
  const bool owns = store::compareCaseFolded(entry.owner, account) == 0;
  return {.owns = owns, .sees = owns || entry.shared, .changes = entry.owner == account};
}

ListDefinition sharedList(std::string_view category) {
  return {store::sql::kSharedList, {store::Value(category), store::Value(true)}};
}

ListDefinition ownList(std::string_view category, std::string_view owner) {
  return {store::sql::kOwnList, {store::Value(category), store::Value(owner)}};
}

}  // namespace catalogue
