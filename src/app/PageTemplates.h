// The pages the web layer sends by itself, with the placeholders "[###message###]" and
// "[###url###]".
#pragma once

namespace app {

// The error page of a session that could not start.
inline constexpr const char* kExceptionTemplate =
    "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"><title>网盘</title></head>\n"
    "<body style=\"background-color:#dfe8f6\">\n"
    "<p style=\"text-align:center;color:#A05050\">An Exception has occured in application:</p>\n"
    "<p style=\"text-align:center;color:#0000A0\">[###message###]</p>\n"
    "<p style=\"text-align:center;color:#A05050\"><a href=\"[###url###]\">"
    "点击这里访问PindleVaultra</a></p>\n"
    "</body>\n</html>\n";

// The invalid-session page and the farewell page.
inline constexpr const char* kMessageTemplate =
    "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"><title>网盘</title></head>\n"
    "<body style=\"background-color:#dfe8f6\">\n"
    "<p style=\"text-align:center;color:#0000A0\">[###message###]</p>\n"
    "<p style=\"text-align:center;color:#A05050\"><a href=\"[###url###]\">"
    "点击这里访问PindleVaultra</a></p>\n"
    "</body>\n</html>\n";

}  // namespace app
