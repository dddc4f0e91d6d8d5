#include "Pages.h"

#include "ui/ErrorText.h"
#include "ui/Form.h"
#include "ui/controls/Grid.h"
#include "ui/protocol/Event.h"
#include "ui/protocol/Html.h"
#include "ui/protocol/Protocol.h"

namespace ui {

std::string fillTemplate(std::string_view page, std::string_view message, std::string_view url) {
  std::string out = replaceAll(std::string(page), "[###message###]", escapeHtml(message));
  return replaceAll(std::move(out), "[###url###]", escapeHtml(url));
}

std::string exceptionPage(const Settings& settings, const std::string& error) {
  return fillTemplate(settings.exceptionTemplate, withoutFolders(error, settings.privateFolders));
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

std::string BootstrapPage::withSession(std::string_view sessionId) const {
  std::string page;
  page.reserve(head.size() + sessionId.size() + tail.size());
  return page.append(head).append(sessionId).append(tail);
}

BootstrapPage bootstrapPage(const Settings& settings, const Json& ops) {
  // The boot data's fields in the order a JSON object of them is written, the id last. "<"
  // never appears raw inside the script element, so no text can close it early; an id is hex.
  const std::string bootHead =
      replaceAll("{\"" + std::string(field::kOps) + "\":" + toJsonText(ops) + ",\"" +
                     std::string(field::kSettings) + "\":" + toJsonText(runtimeSettings(settings)) +
                     ",\"" + std::string(field::kSid) + "\":\"",
                 "<", "\\u003c");

  std::string head =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
      escapeHtml(settings.title) + "</title>\n<link rel=\"icon\" href=\"" +
      escapeHtml(settings.favicon) + "\">\n<link rel=\"stylesheet\" href=\"client/runtime.css\">\n";
  for (const std::string& script : settings.customFiles) {
    head += "<script src=\"" + escapeHtml(script) + "\"></script>\n";
  }
  head += "<script type=\"module\" src=\"client/runtime.js\"></script>\n</head>\n<body>\n";
  head += "<div id=\"nd-loading\">" + escapeHtml(settings.loadingMessage) + "</div>\n";
  head += "<script type=\"application/json\" id=\"nd-boot\">" + bootHead;
  return {std::move(head), "\"}</script>\n</body>\n</html>\n"};
}

}  // namespace ui
