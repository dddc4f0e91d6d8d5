#include "Pages.h"

#include "Event.h"
#include "Form.h"
#include "Grid.h"
#include "Html.h"
#include "Protocol.h"

namespace ui {

std::string fillTemplate(std::string_view page, std::string_view message, std::string_view url) {
  std::string out = replaceAll(std::string(page), "[###message###]", escapeHtml(message));
  return replaceAll(std::move(out), "[###url###]", escapeHtml(url));
}

std::string toJsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The application's texts and time-out, and what the runtime must agree on with the server:
// the limits of what it sends, and the sizes of grid rows and dialog frames the server
// lays out by.
Json runtimeSettings(const Settings& s) {
  return {{setting::kAjaxTimeout, s.ajaxTimeout.count()},
          {setting::kLoadingMessage, s.loadingMessage},
          {setting::kUnavailableMessage, s.unavailableMessage},
          {setting::kConnectionError, s.connectionError},
          {setting::kRetrying, s.retrying},
          {setting::kYes, s.yes},
          {setting::kNo, s.no},
          {setting::kOk, s.ok},
          {setting::kMaxEventsPerRequest, kMaxEventsPerRequest},
          {setting::kGridRowHeight, Grid::kRowHeight},
          {setting::kGridMaxRowsPerRequest, Grid::kMaxRowsPerRequest},
          {setting::kDialogBorder, Form::kDialogBorder},
          {setting::kDialogTitleBarHeight, Form::kDialogTitleBarHeight}};
}

}  // namespace

std::string bootstrapPage(const Settings& settings, const std::string& sessionId, const Json& ops) {
  Json boot = {
      {field::kSid, sessionId}, {field::kSettings, runtimeSettings(settings)}, {field::kOps, ops}};
  // "<" never appears raw inside the script element, so no text can close it early.
  std::string bootText = replaceAll(toJsonText(boot), "<", "\\u003c");

  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
      escapeHtml(settings.title) + "</title>\n<link rel=\"icon\" href=\"" +
      escapeHtml(settings.favicon) + "\">\n<link rel=\"stylesheet\" href=\"client/runtime.css\">\n";
  for (const std::string& script : settings.customFiles) {
    page += "<script src=\"" + escapeHtml(script) + "\"></script>\n";
  }
  page += "<script type=\"module\" src=\"client/runtime.js\"></script>\n</head>\n<body>\n";
  page += "<div id=\"nd-loading\">" + escapeHtml(settings.loadingMessage) + "</div>\n";
  page += "<script type=\"application/json\" id=\"nd-boot\">" + bootText + "</script>\n";
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace ui
