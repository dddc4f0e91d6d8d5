// Fuzzes the path of a stored copy: a category and a stored name as files/<category>/<stored>
// carries them, each percent-decoded (kept raw when that fails, as stored values may be
// anything). The place the store names must lie two levels beneath the files folder, and the
// static server must be able to open it there without reaching out.
#include "FuzzSupport.h"

#include "http/PathSafety.h"
#include "http/Percent.h"
#include "store/FilesFolder.h"

#include <string>

using fuzz::require;

namespace {

std::string decoded(std::string_view text) {
  return http::percentDecode(text).value_or(std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::bytesOf(data, size);
  const auto slash = input.find('/');
  const std::string category = decoded(input.substr(0, slash));
  const std::string stored =
      slash == std::string_view::npos ? std::string() : decoded(input.substr(slash + 1));
  const fuzz::PublishedFolder& folder = fuzz::PublishedFolder::get();
  const auto copy = store::storedFilePath(folder.path(), category, stored);
  if (!copy) return 0;

  require(copy->lexically_normal().parent_path().parent_path() == folder.path(),
          "a stored copy lies two levels beneath the files folder");
  const std::string relative = category + "/" + stored;
  require(http::isSafeRelativePath(relative),
          "the static server takes every place the store names");
  boost::beast::error_code ec;
  const http::FileSlice file = http::openBeneath(folder.path(), relative, ec);
  if (!ec) require(folder.holds(file.native_handle()), "an opened copy lies beneath the folder");
  return 0;
}
