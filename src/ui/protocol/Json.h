// The JSON type of the page protocol.
#pragma once

#include <nlohmann/json.hpp>

namespace ui {
using Json = nlohmann::json;
}  // namespace ui
