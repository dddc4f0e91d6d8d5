// What an upload's file name and time turn into: title, extension, category, stored name.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace forms {

// The client's file name reduced to its last component: the text after the last backslash,
// colon or slash.
std::string clientTitle(std::string_view sentName);

// Why a title cannot be stored, or empty when it can: it holds a control character or NUL,
// or nothing is left of it.
std::string titleProblem(std::string_view title);

// The text from the last "." on, ASCII letters lowered; empty without a ".".
std::string lowerExtension(std::string_view title);

// The category of an extension: pic, video, music, doc, or other.
std::string categoryOf(std::string_view lowerExtension);

// The local time as yyyyMMddhhmmsszzz followed by the extension.
std::string storedName(std::chrono::system_clock::time_point when, std::string_view extension);

// The local time as "yyyy-MM-dd hh:mm:ss".
std::string entryTime(std::chrono::system_clock::time_point when);

}  // namespace forms
