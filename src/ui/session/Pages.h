// The pages the web layer writes itself: the application page that boots a session, and the
// pages built from the settings' templates.
#pragma once

#include "ui/Settings.h"
#include "ui/protocol/Json.h"

#include <string>
#include <string_view>

namespace ui {

// A template with "[###message###]" replaced by the message, escaped for HTML, and
// "[###url###]" by the application's address. That is relative to the page, which the browser
// shows at the application's address, so that it holds under any path a proxy serves it at.
std::string fillTemplate(std::string_view page, std::string_view message,
                         std::string_view url = "./");

// The page of a session that cannot start: the exception template with the error's text, with
// paths below the settings' private folders written relative to them.
std::string exceptionPage(const Settings& settings, const std::string& error);

// The application page of a new session: title, icon, the runtime and the custom scripts,
// the loading message, and the boot data: the session's id and its first operations for the
// runtime to render. Held as the text around the id, so that the sessions whose first render
// is the same share it.
struct BootstrapPage {
  std::string head;
  std::string tail;

  std::string withSession(std::string_view sessionId) const;
};
BootstrapPage bootstrapPage(const Settings& settings, const Json& ops);

// JSON text for the page protocol; invalid UTF-8 from anywhere is replaced, never thrown.
std::string toJsonText(const Json& value);

}  // namespace ui
