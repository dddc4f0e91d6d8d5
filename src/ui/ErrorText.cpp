#include "ErrorText.h"

#include "base/Log.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace ui {

namespace {

// Whether the name that ends before `at` ends there, rather than going on as a longer name.
bool endsName(const std::string& text, std::size_t at) {
  if (at == text.size()) return true;
  const auto c = static_cast<unsigned char>(text[at]);
  return !std::isalnum(c) && c != '-' && c != '_' && c != '.' && c < 0x80;
}

// Every `from` becomes `to`; with `wholeName`, only where no longer name goes on from it.
std::string replaceAll(const std::string& text, std::string_view from, std::string_view to,
                       bool wholeName) {
  std::string out;
  std::size_t done = 0;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
    if (at < done || (wholeName && !endsName(text, at + from.size()))) continue;
    out.append(text, done, at - done).append(to);
    done = at + from.size();
  }
  return out.append(text, done);
}

// Each folder as given and as an absolute path, without a trailing separator; longest first, so
// that a folder inside another is taken away before its parent is.
std::vector<std::string> folderNames(const std::vector<std::filesystem::path>& folders) {
  std::vector<std::string> names;
  for (const auto& folder : folders) {
    std::error_code ignored;
    for (const auto& form : {folder, std::filesystem::absolute(folder, ignored)}) {
      std::string name = form.lexically_normal().string();
      while (name.size() > 1 && name.back() == '/') name.pop_back();
      if (name.empty() || name == "/" || name == ".") continue;
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string withoutFolders(std::string text, const std::vector<std::filesystem::path>& folders) {
  for (const std::string& name : folderNames(folders)) {
    const std::string below = name + '/';
    text = replaceAll(text, below, "", false);
    text = replaceAll(text, name, ".", true);
  }
  return text;
}

void logShownError(std::string_view text, std::string_view clientAddress, std::string_view where) {
  if (where.empty()) {
    return base::log(base::LogLevel::error, "error_box",
                     {{"client", clientAddress}, {"message", text}});
  }
  base::log(base::LogLevel::error, "error_box",
            {{"client", clientAddress}, {"where", where}, {"message", text}});
}

}  // namespace ui
