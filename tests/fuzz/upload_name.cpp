// Fuzzes the upload's X-File-Name header: its percent-decoding, how the log writes whatever it
// decodes to, then what the upload makes of a name it takes: the title, its extension and
// category, the stored name and the copy's place.
#include "FuzzSupport.h"

#include "base/Log.h"
#include "base/Utf8.h"
#include "catalogue/Categories.h"
#include "catalogue/StoredNames.h"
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
  const std::string title = catalogue::clientTitle(*name);
  require(title.find_first_of("\\:/") == std::string::npos, "a title is one path component");
  require(base::isValidUtf8(title), "a title cut from a UTF-8 name is UTF-8");
  if (!catalogue::titleProblem(title).empty()) return 0;

  const std::string extension = catalogue::lowerExtension(title);
  const std::string category(catalogue::categoryOf(extension).key);
  const std::string stored =
      catalogue::storedName(std::chrono::system_clock::time_point{}, extension);
  const std::filesystem::path files = "/srv/netdisk/files";
  const auto copy = store::storedFilePath(files, category, stored);
  require(copy.has_value(), "a title that may be stored has a place in the files folder");
  require(copy->parent_path() == files / category && copy->filename() == stored,
          "the copy lies in its category's folder under its stored name");
  return 0;
}
