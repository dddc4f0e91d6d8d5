// The two lists the catalogue opens on the entry table (catalogue::sharedList, ownList), in the
// shape the store's tests need: the schema's indexes and key columns are there to serve them.
#pragma once

#include "store/ListQuery.h"

#include <string>
#include <utility>

namespace store {

inline ListQuery entriesOf(std::string category, ListQuery::Match scope) {
  return {"tbFile",
          "FID",
          {"FID", "FTitleName", "FResName", "FPlayURL", "FSize", "FDate", "FType", "FIsShare",
           "FOwner"},
          {{"FType", std::move(category)}, std::move(scope)},
          {{"FDate", true}, {"FID", true}}};
}
inline ListQuery sharedList(std::string category) {
  return entriesOf(std::move(category), {"FIsShare", true});
}
inline ListQuery ownList(std::string category, std::string owner) {
  return entriesOf(std::move(category), {"FOwner", std::move(owner)});
}

}  // namespace store
