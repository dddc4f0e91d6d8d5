// The dates the door writes: an entry's or a folder's date as the catalogue keeps it
// ("yyyy-MM-dd hh:mm:ss" in the server's local time) read into a time, and RFC 3339's form of
// creationdate. Neither takes the C library's time-zone lock for more than the first date of
// each hour: a listing converts a date for each of its entries, on every worker at once.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace dav {

// The time a catalogue date names in the server's local time zone (as mktime reads it, the
// daylight saving time of the day included); nothing when the text is no such date.
std::optional<std::time_t> catalogueDate(std::string_view date);

// "2020-01-01T08:00:00Z".
std::string rfc3339(std::time_t time);

}  // namespace dav
