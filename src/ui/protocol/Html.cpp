/*
 * Turns values into text that markup and addresses can hold; the percent-encoding itself is left
 * to the http module.
 */
#include "Html.h"

#include "http/Percent.h"

namespace ui {

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escapeUrlSegment(std::string_view text) {
  return http::percentEncodeSegment(text);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // The search resumes behind the inserted text, so a `to` that contains `from` cannot loop
  // forever: replacing "a" with "aa" in "ab" gives "aab".
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace ui
