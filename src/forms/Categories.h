// The five categories of the catalogue and everything the net disk says of each, in one table:
// the value an entry stores in FType (also the name of its sub-folder of the files folder), the
// page's button that lists the category with its caption, glyph and place, and the extensions
// that sort an upload into it.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace forms {

struct Category {
  std::string_view key;      // the FType value and the files folder's sub-folder
  std::string_view caption;  // of the page's category button
  std::string_view glyph;    // the button's picture, images/<glyph>.png
  std::string_view button;   // the button's member name on the page
  int buttonLeft;            // where the button stands in the page's button row
  // Lowered, each with its leading ".". None for the category of every other extension.
  std::span<const std::string_view> extensions;
};

inline constexpr std::string_view kDocuments = "doc";
inline constexpr std::string_view kPictures = "pic";
inline constexpr std::string_view kMusic = "music";
inline constexpr std::string_view kVideo = "video";
inline constexpr std::string_view kOther = "other";

namespace extensions {
inline constexpr std::array<std::string_view, 5> kPictures = {".jpg", ".jpeg", ".png", ".gif",
                                                              ".bmp"};
inline constexpr std::array<std::string_view, 4> kVideo = {".avi", ".wmv", ".mp4", ".rmvb"};
inline constexpr std::array<std::string_view, 3> kMusic = {".mp3", ".wma", ".ogg"};
inline constexpr std::array<std::string_view, 5> kDocuments = {".doc", ".pdf", ".xls", ".ppt",
                                                               ".txt"};
}  // namespace extensions

// In the order an upload's extension is tested against them; the last takes every extension
// that the others leave.
inline constexpr std::array<Category, 5> kCategories = {{
    {kPictures, "图片", "pic", "btnFltPic", 195, extensions::kPictures},
    {kVideo, "视频", "video", "btnFltVideo", 340, extensions::kVideo},
    {kMusic, "音乐", "music", "btnFltMusic", 264, extensions::kMusic},
    {kDocuments, "文档", "doc", "btnFltDoc", 124, extensions::kDocuments},
    {kOther, "其它", "other", "btnFltOther", 412, {}},
}};

// The category of a lowered extension (see lowerExtension): the first whose list holds it
// exactly, else the other category.
const Category& categoryOf(std::string_view lowerExtension);

// The category with that key; throws std::invalid_argument naming it when there is none.
const Category& category(std::string_view key);

// The category whose page button has that member name, or null for any other control.
const Category* categoryOfButton(std::string_view buttonName);

}  // namespace forms
