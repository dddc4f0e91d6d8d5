/*
 * Defines the two entry lists, reads the row a list stands on back into an Entry, and works out
 * what an account may do with it. Both lists come from entriesOf and differ only in the scope
 * match they hand it. currentEntry reads fields by the column names entriesOf asks for, so the two
 * must change together.
 */
#include "Catalogue.h"

#include "base/Ascii.h"
#include "store/CaseFold.h"

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace catalogue {

namespace {

constexpr const char* kFolderKeyColumn = "FFolderID";

}  // namespace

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
          .owner = text("FOwner"),
          .folderId = list.field(kFolderKeyColumn).asInt()};
}

Access accessOf(const Entry& entry, std::string_view account) {
  const bool owns = store::compareCaseFolded(entry.owner, account) == 0;
  // An exact match also matches case-folded, so changes implies owns, and owns implies sees.
  return {.owns = owns, .sees = owns || entry.shared, .changes = entry.owner == account};
}

namespace {

store::ListQuery entriesOf(std::string category, store::ListQuery::Match scope) {
  std::vector<std::string> columns;
  for (const EntryColumn& column : kEntryColumns) columns.emplace_back(column.name);
  // kEntryColumns leaves the folder key out, so it is added here; currentEntry reads it from the
  // row.
  columns.emplace_back(kFolderKeyColumn);
  // The same names and prefix that isClientLitter tests on a single title, so that list and test
  // agree.
  store::ListQuery::Exclusion litter{"FTitleName",
                                     {kClientLitterNames.begin(), kClientLitterNames.end()},
                                     {std::string(kClientLitterPrefix)}};
  return {kEntryTable,
          kEntryKey,
          std::move(columns),
          {{"FType", std::move(category)}, std::move(scope)},
          {{"FDate", true}, {kEntryKey, true}},
          {std::move(litter)}};
}

}  // namespace

bool isClientLitter(std::string_view title) {
  if (title.starts_with(kClientLitterPrefix)) return true;
  return std::ranges::any_of(kClientLitterNames, [title](std::string_view name) {
    return base::equalsIgnoringCase(name, title);
  });
}

store::ListQuery sharedList(std::string category) {
  return entriesOf(std::move(category), {"FIsShare", true});
}

store::ListQuery ownList(std::string category, std::string owner) {
  return entriesOf(std::move(category), {"FOwner", std::move(owner)});
}

}  // namespace catalogue
