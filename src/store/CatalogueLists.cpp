#include "store/CatalogueLists.h"

#include <utility>

namespace store {
namespace {

// Entries of the same date follow by key, newest too: the order the lists' indexes keep.
ListQuery entriesOf(std::string category, ListQuery::Match scope) {
  return {"tbFile",
          "FID",
          {"FID", "FTitleName", "FResName", "FPlayURL", "FSize", "FDate", "FType", "FIsShare",
           "FOwner"},
          {{"FType", std::move(category)}, std::move(scope)},
          {{"FDate", true}, {"FID", true}}};
}

}  // namespace

ListQuery sharedList(std::string category) {
  return entriesOf(std::move(category), {"FIsShare", true});
}

ListQuery ownList(std::string category, std::string owner) {
  return entriesOf(std::move(category), {"FOwner", std::move(owner)});
}

}  // namespace store
