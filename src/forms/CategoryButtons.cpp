/*
 * Searches the small button table in order, by category key or by member name. An unknown key
 * throws, while an unknown name is an ordinary answer and gives null.
 */
#include "CategoryButtons.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace forms {

const CategoryButton& buttonOfCategory(std::string_view category) {
  auto it = std::ranges::find(kCategoryButtons, category, &CategoryButton::category);
  if (it == kCategoryButtons.end()) {
    throw std::invalid_argument("no category \"" + std::string(category) + "\"");
  }
  return *it;
}

const CategoryButton* categoryButtonNamed(std::string_view buttonName) {
  auto it = std::ranges::find(kCategoryButtons, buttonName, &CategoryButton::button);
  return it == kCategoryButtons.end() ? nullptr : &*it;
}

}  // namespace forms
