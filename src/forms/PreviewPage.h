// The music preview's page: a title line and an audio player built by audio.js on the page's
// own markup, playing one stored file.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// Where the stored file's address goes: the audio element's source is "files/" + this.
inline constexpr std::string_view kResNamePlaceholder = "[#@ResName@#]";
// Where the title line goes: the first paragraph of the body.
inline constexpr std::string_view kTitlePlaceholder = "[#@试听名称@#]";

// The page as designed, holding both placeholders once each.
std::string previewTemplate();

// The page for one entry: the address becomes files/<category>/<stored name>, each part one
// escaped path segment, and the title line reads "试听曲目：" + title as HTML text.
std::string fillPreviewPage(std::string page, std::string_view category,
                            std::string_view storedName, std::string_view title);

}  // namespace forms
