// The naming rules of stored files: what an upload's client file name and time of completion
// turn into (title, extension, stored name) and the text of an entry's date. The category an
// extension sorts into is in Categories.h.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace catalogue {

// The client's file name reduced to its last component: the text after the last backslash,
// colon or slash.
std::string clientTitle(std::string_view sentName);

// Why a title cannot be stored, or empty when it can: it holds a control character or NUL,
// or nothing is left of it.
std::string titleProblem(std::string_view title);

// The text from the last "." on, ASCII letters lowered; empty without a ".".
std::string lowerExtension(std::string_view title);

// The local time as yyyyMMddhhmmsszzz followed by the extension.
std::string storedName(std::chrono::system_clock::time_point when, std::string_view extension);

// The local time as "yyyy-MM-dd hh:mm:ss".
std::string entryTime(std::chrono::system_clock::time_point when);

}  // namespace catalogue
