// The text of an error that reaches a visitor (the error box, the page of a session that could
// not start), and the log line that keeps its whole detail for the operator.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The exception's own text; "unknown error" for one that is no std::exception.
std::string errorText(std::exception_ptr error);

// `text` without the names of `folders`: a path below one of them is left relative to it
// (".../root/files/doc/x" becomes "files/doc/x") and the folder itself becomes ".". Folders are
// taken as given and made absolute; the file system's root and empty ones are left alone.
std::string withoutFolders(std::string text, const std::vector<std::filesystem::path>& folders);

// Logs an error shown to a visitor at `clientAddress`, with its whole text and, when known,
// `where` it came from (a form's control and event).
void logShownError(std::string_view text, std::string_view clientAddress, std::string_view where);

}  // namespace ui
