// The size column's text: a stored byte count shown as megabytes, cut after two decimals.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// "" for an empty (or not decimal) value; otherwise bytes / 1024 / 1024 written with 15
// significant digits in plain notation, trailing zeros dropped, then cut (never rounded) two
// digits after the point: "0", "0.00", "1.5", "1.99", "1024.00", "5120".
std::string sizeText(std::string_view storedSize);

}  // namespace forms
