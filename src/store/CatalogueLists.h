// The catalogue lists of one category, newest first: the shared entries, or one owner's. Both
// compare the category and the owner without regard to case, through their key columns.
#pragma once

#include <string>

#include "store/ListQuery.h"

namespace store {

ListQuery sharedList(std::string category);
ListQuery ownList(std::string category, std::string owner);

}  // namespace store
