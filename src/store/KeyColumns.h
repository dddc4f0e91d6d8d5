// The folded key columns kept beside text columns (schema.sql): what a write of the text must
// write too, as `key = casefold(text)`.
#pragma once

#include <algorithm>
#include <string_view>

namespace store {

struct KeyColumn {
  std::string_view table;
  std::string_view text;
  std::string_view key;
};

inline constexpr KeyColumn kKeyColumns[] = {
    {"tbUser", "FUser", "FUserKey"},     {"tbFile", "FTitleName", "FTitleKey"},
    {"tbFile", "FType", "FTypeKey"},     {"tbFile", "FOwner", "FOwnerKey"},
    {"tbFolder", "FOwner", "FOwnerKey"}, {"tbFolder", "FType", "FTypeKey"},
    {"tbFolder", "FName", "FNameKey"},   {"tbDavLock", "FPath", "FPathKey"},
};

// The key column of `table`.`column`, or empty when it has none. Names compare in any letter
// case, as the engines compare unquoted names.
inline std::string_view keyColumnOf(std::string_view table, std::string_view column) {
  auto same = [](std::string_view left, std::string_view right) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [&](char l, char r) { return lower(l) == lower(r); });
  };
  for (const KeyColumn& entry : kKeyColumns) {
    if (same(entry.table, table) && same(entry.text, column)) return entry.key;
  }
  return {};
}

}  // namespace store
