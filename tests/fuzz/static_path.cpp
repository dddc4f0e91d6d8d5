// Fuzzes the path below a published prefix: its decoding into a relative path and the opening
// of it beneath the folder. Whatever the bytes, nothing outside the folder may be opened, be it
// through "..", an escape, a symlink or a bare opener call that skipped the decoding.
#include "FuzzSupport.h"

#include "http/PathSafety.h"

#include <string>

using fuzz::require;

namespace {

void openAndCheck(std::string_view relative) {
  const fuzz::PublishedFolder& folder = fuzz::PublishedFolder::get();
  boost::beast::error_code ec;
  const http::FileSlice file = http::openBeneath(folder.path(), relative, ec);
  if (ec) return;
  require(folder.holds(file.native_handle()), "an opened file lies beneath the folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view encoded = fuzz::bytesOf(data, size);
  openAndCheck(encoded);
  const auto relative = http::safePathFromUrl(encoded);
  if (!relative) return 0;
  const std::filesystem::path base = fuzz::PublishedFolder::get().path();
  const auto resolved = (base / *relative).lexically_normal();
  require(resolved.string().starts_with(base.string() + "/"), "a safe path names no place above");
  openAndCheck(*relative);
  return 0;
}
