// Fuzzes the upload's X-File-Name header: its percent-decoding, then what the upload makes of
// the name: the title, its extension and category, the stored name and the copy's place.
#include "FuzzSupport.h"

#include "forms/Categories.h"
#include "forms/StoredNames.h"
#include "http/Percent.h"
#include "store/FilesFolder.h"

#include <chrono>

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto name = http::percentDecode(fuzz::bytesOf(data, size));
  if (!name || name->empty()) return 0;  // the upload route refuses it
  const std::string title = forms::clientTitle(*name);
  require(title.find_first_of("\\:/") == std::string::npos, "a title is one path component");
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
