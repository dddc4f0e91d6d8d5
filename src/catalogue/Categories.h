// The five categories of the catalogue and the extension rule that sorts an upload into one: the
// value an entry stores in FType, which is also the name of its sub-folder of the files folder,
// and the caption every door shows for it (the page's category buttons, the WebDAV folders).
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace catalogue {

struct Category {
  std::string_view key;      // the FType value and the files folder's sub-folder
  std::string_view caption;  // what a person sees: the page's button, the WebDAV folder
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
    {kPictures, "图片", extensions::kPictures},
    {kVideo, "视频", extensions::kVideo},
    {kMusic, "音乐", extensions::kMusic},
    {kDocuments, "文档", extensions::kDocuments},
    {kOther, "其它", {}},
}};

// The category of a lowered extension (see lowerExtension in StoredNames.h): the first whose
// list holds it exactly, else the other category.
const Category& categoryOf(std::string_view lowerExtension);

// The category with that key, compared exactly; throws std::invalid_argument naming it when
// there is none.
const Category& category(std::string_view key);

// The category with that caption, compared exactly; null when none of the five has it.
const Category* categoryCaptioned(std::string_view caption);

}  // namespace catalogue
