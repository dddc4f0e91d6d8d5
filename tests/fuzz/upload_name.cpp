// Fuzzes the upload's X-File-Name header: its percent-decoding, how the log writes whatever it
// decodes to, then what the upload makes of a name it takes: the title, its extension and
// category, the stored name and the copy's place.
#include "FuzzSupport.h"

#include "base/Log.h"
#include "base/Utf8.h"
#include "forms/Categories.h"
#include "forms/StoredNames.h"
#include "http/Percent.h"
#include "store/FilesFolder.h"

#include <chrono>
#include <string_view>

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto name = http::percentDecode(fuzz::bytesOf(data, size));
  if (!name) return 0;  // the upload route refuses it
  const std::string logged = base::logValue(*name);
  require(base::isValidUtf8(logged), "a value in the log is UTF-8");
  for (const std::string_view breaking : {"\n", "\r", "\u0085", "\u2028", "\u2029"}) {
    require(logged.find(breaking) == std::string::npos, "a value in the log breaks no line");
  }
  if (name->empty() || !base::isValidUtf8(*name)) return 0;  // refused too
  const std::string title = forms::clientTitle(*name);
  require(title.find_first_of("\\:/") == std::string::npos, "a title is one path component");
  require(base::isValidUtf8(title), "a title cut from a UTF-8 name is UTF-8");
  if (!forms::titleProblem(title).empty()) return 0;

  const std::string extension = forms::lowerExtension(title);
  const std::string category(forms::categoryOf(extension).key);
  const std::string stored = forms::storedName(std::chrono::system_clock::time_point{}, extension);
  const std::filesystem::path files = "/srv/netdisk/files";
  const auto copy = store::storedFilePath(files, category, stored);
  require(copy.has_value(), "a title that may be stored has a place in the files folder");
  require(copy->parent_path() == files / category && copy->filename() == stored,
          "the copy lies in its category's folder under its stored name");
  return 0;
}
