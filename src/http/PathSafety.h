// Turning request paths into files beneath one folder, and nothing outside it.
#pragma once

#include "http/detail/FileSlice.h"

#include <boost/beast/core/error.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace http {

// True for a relative path of plain names joined by '/': no "." or ".." segment, no empty
// segment, no leading '/', no backslash and no control character (NUL included).
bool isSafeRelativePath(std::string_view path);

// Decodes the part of a URL path below a published prefix once, and answers it only when the
// result is a safe relative path that holds no further escape ("%252e" stays refused).
std::optional<std::string> safePathFromUrl(std::string_view encoded);

// Opens a safe relative path for reading beneath `folder`, following no symlink at any step.
// On failure `ec` is set and the returned file is closed.
FileSlice openBeneath(const std::filesystem::path& folder, std::string_view relative,
                      boost::beast::error_code& ec);

}  // namespace http
