// The page's button for each category of the catalogue (catalogue/Categories.h, which holds its
// caption): its glyph, member name and place in the page's button row.
#pragma once

#include "catalogue/Categories.h"

#include <array>
#include <string_view>

namespace forms {

struct CategoryButton {
  std::string_view category;  // the catalogue's key
  std::string_view glyph;     // the button's picture, images/<glyph>.png
  std::string_view button;    // the button's member name on the page
  int buttonLeft;             // where the button stands in the page's button row
};

inline constexpr std::array<CategoryButton, 5> kCategoryButtons = {{
    {catalogue::kPictures, "pic", "btnFltPic", 195},
    {catalogue::kVideo, "video", "btnFltVideo", 340},
    {catalogue::kMusic, "music", "btnFltMusic", 264},
    {catalogue::kDocuments, "doc", "btnFltDoc", 124},
    {catalogue::kOther, "other", "btnFltOther", 412},
}};

// The button of a category key; throws std::invalid_argument naming it when there is none.
const CategoryButton& buttonOfCategory(std::string_view category);

// The button with that member name, or null for any other control.
const CategoryButton* categoryButtonNamed(std::string_view buttonName);

}  // namespace forms
