/*
 * Builds the HTML page that plays one music file. The page is a constant with two placeholders;
 * previewTemplate hands it out as a string and fillPreviewPage puts an escaped address and title
 * line in their place. The script turns off the player library's own markup and style sheet, so
 * the class names given to createPlayer, those in the style block and those on the elements must
 * agree: renaming scrubberZ in one place alone would break the position bar.
 */
#include "PreviewPage.h"

#include "ui/protocol/Html.h"

namespace forms {

namespace {

// The page's addresses are relative to the application page, which is served at the root.
constexpr const char* kPreviewPage = R"PAGE(<!DOCTYPE html>
<html lang="zh_CN">
<head>
<meta charset="UTF-8">
<title>Test 2 - audio.js</title>
<style>p { clear: both; }</style>
<script src="../audiojs/audio.js"></script>
<script>
audiojs.events.ready(function() {
  var audio = document.getElementsByTagName('audio')[0];
  audiojs.create(audio, {
    css: false,
    createPlayer: {
      markup: false,
      playPauseClass: 'play-pauseZ',
      scrubberClass: 'scrubberZ',
      progressClass: 'progressZ',
      loaderClass: 'loadedZ',
      timeClass: 'timeZ',
      durationClass: 'durationZ',
      playedClass: 'playedZ',
      errorMessageClass: 'error-messageZ',
      playingClass: 'playingZ',
      loadingClass: 'loadingZ',
      errorClass: 'errorZ'
    }
  });
});
</script>
</head>
<body>
<p>[#@试听名称@#]</p>
<style>
.audiojsZ audio { position: absolute; left: -1px; }
.audiojsZ { width: 460px; height: 36px; background: #f00; overflow: hidden;
  font-family: monospace; font-size: 12px;
  -webkit-box-shadow: 1px 1px 8px rgba(0, 0, 0, 0.3);
  -moz-box-shadow: 1px 1px 8px rgba(0, 0, 0, 0.3);
  -o-box-shadow: 1px 1px 8px rgba(0, 0, 0, 0.3);
  box-shadow: 1px 1px 8px rgba(0, 0, 0, 0.3); }
.audiojsZ .play-pauseZ { width: 25px; height: 40px; padding: 4px 6px; margin: 0; float: left;
  overflow: hidden; border-right: 1px solid #c00; }
.audiojsZ p { display: none; width: 25px; height: 40px; margin: 0; cursor: pointer; }
.audiojsZ .playZ { display: block; }
.audiojsZ .scrubberZ { position: relative; float: left; width: 280px; background: #fcc;
  height: 14px; margin: 10px; border-left: 0; border-bottom: 0; overflow: hidden; }
.audiojsZ .progressZ { position: absolute; top: 0; left: 0; height: 14px; width: 0;
  background: #600; z-index: 1; }
.audiojsZ .loadedZ { position: absolute; top: 0; left: 0; height: 14px; width: 0;
  background: #c00; }
.audiojsZ .timeZ { float: left; height: 36px; line-height: 36px; margin: 0 0 0 6px;
  padding: 0 6px 0 12px; border-left: 1px solid #c00; color: #600;
  text-shadow: 1px 1px 0 rgba(125, 0, 0, 0.5); }
.audiojsZ .timeZ em { padding: 0 2px 0 0; color: #fcc; font-style: normal; }
.audiojsZ .timeZ strong { padding: 0 0 0 2px; font-weight: normal; }
.audiojsZ .error-messageZ { float: left; display: none; margin: 0 10px; height: 36px;
  width: 400px; overflow: hidden; line-height: 36px; white-space: nowrap; color: #fff;
  text-overflow: ellipsis; -o-text-overflow: ellipsis; -icab-text-overflow: ellipsis;
  -khtml-text-overflow: ellipsis; -moz-text-overflow: ellipsis;
  -webkit-text-overflow: ellipsis; }
.audiojsZ .error-messageZ a { color: #eee; text-decoration: none; padding-bottom: 1px;
  border-bottom: 1px solid #999; white-space: wrap; }
.audiojsZ .playZ { background: url("../audiojs/player-graphics.gif") -2px -1px no-repeat; }
.audiojsZ .loadingZ { background: url("../audiojs/player-graphics.gif") -2px -31px no-repeat; }
.audiojsZ .errorZ { background: url("../audiojs/player-graphics.gif") -2px -61px no-repeat; }
.audiojsZ .pauseZ { background: url("../audiojs/player-graphics.gif") -2px -91px no-repeat; }
.playingZ .playZ, .playingZ .loadingZ, .playingZ .errorZ { display: none; }
.playingZ .pauseZ { display: block; }
.loadingZ .playZ, .loadingZ .pauseZ, .loadingZ .errorZ { display: none; }
.loadingZ .loadingZ { display: block; }
.errorZ .timeZ, .errorZ .playZ, .errorZ .pauseZ, .errorZ .scrubberZ, .errorZ .loadingZ {
  display: none; }
.errorZ .errorZ { display: block; }
.errorZ .play-pauseZ p { cursor: auto; }
.errorZ .error-messageZ { display: block; }
</style>
<div class="audiojsZ">
  <audio preload="auto" autoplay="autoplay" src="files/[#@ResName@#]"></audio>
  <div class="play-pauseZ">
    <p class="playZ"></p>
    <p class="pauseZ"></p>
    <p class="loadingZ"></p>
    <p class="errorZ"></p>
  </div>
  <div class="scrubberZ">
    <div class="progressZ"></div>
    <div class="loadedZ"></div>
  </div>
  <div class="timeZ"><em class="playedZ">00:00</em>/<strong class="durationZ">00:00</strong></div>
  <div class="error-messageZ"></div>
</div>
</body>
</html>
)PAGE";

}  // namespace

// Gives a new string at each call, so filling one page leaves the template whole for the next.
std::string previewTemplate() {
  return kPreviewPage;
}

// Takes the page by value and passes it through two replacements. With category c, stored name
// s.mp3 and title Tune, the audio source becomes files/c/s.mp3 and the title line 试听曲目：Tune.
std::string fillPreviewPage(std::string page, std::string_view category,
                            std::string_view storedName, std::string_view title) {
  // The two parts are escaped separately, so the slash added between them stays a separator. The
  // URL escape comes first and the HTML escape second because the browser undoes them the other
  // way round: it reads the attribute as HTML, then its value as an address.
  std::string address = ui::escapeHtml(ui::escapeUrlSegment(category)) + "/" +
                        ui::escapeHtml(ui::escapeUrlSegment(storedName));
  // The address goes in before the title. A title is free text, and one that happened to contain
  // the address placeholder would have it replaced too if the title went in first; in this order
  // it is shown as written.
  page = ui::replaceAll(std::move(page), kResNamePlaceholder, address);
  std::string line = "试听曲目：" + std::string(title);
  // Prefix and title are escaped together, so an angle bracket in a title is shown as a character
  // and does not begin a tag.
  return ui::replaceAll(std::move(page), kTitlePlaceholder, ui::escapeHtml(line));
}

}  // namespace forms
