/*
 * Finds a category in the constant kCategories table by extension, key or caption; results point
 * into that table and so stay valid throughout the run.
 */
#include "Categories.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace catalogue {

const Category& categoryOf(std::string_view lowerExtension) {
  for (const Category& c : kCategories) {
    if (std::ranges::find(c.extensions, lowerExtension) != c.extensions.end()) return c;
  }
  // The loop cannot return this category, because its extension list is empty.
  return category(kOther);
}

const Category& category(std::string_view key) {
  auto it = std::ranges::find(kCategories, key, &Category::key);
  if (it == kCategories.end()) {
    throw std::invalid_argument("no category \"" + std::string(key) + "\"");
  }
  return *it;
}

const Category* categoryCaptioned(std::string_view caption) {
  auto it = std::ranges::find(kCategories, caption, &Category::caption);
  return it == kCategories.end() ? nullptr : &*it;
}

}  // namespace catalogue
