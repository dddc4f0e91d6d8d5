/*
 * Holds the dispatch table from verb to handler and derives the Allow header from it, so a new row
 * shows up in both.
 */
#include "Methods.h"

#include <array>

namespace dav {

namespace bhttp = http::bhttp;

std::span<const Method> methodTable() {
  // The size must match the rows: with fewer rows the rest would be entries with a null handler.
  static constexpr std::array<Method, 11> kMethods = {{
      {bhttp::verb::options, options},
      {bhttp::verb::get, getOrHead},
      {bhttp::verb::head, getOrHead},
      {bhttp::verb::propfind, propfind},
      {bhttp::verb::proppatch, proppatch},
      {bhttp::verb::delete_, deleteMethod},
      {bhttp::verb::mkcol, mkcol},
      {bhttp::verb::copy, copyMethod},
      {bhttp::verb::move, moveMethod},
      {bhttp::verb::lock, lock},
      {bhttp::verb::unlock, unlock},
  }};
  return kMethods;
}

const std::string& allowedMethods() {
  // Built once, on the first call; PUT follows the last row's comma.
  static const std::string kAllow = [] {
    std::string allow;
    for (const Method& method : methodTable()) {
      allow += http::toStd(bhttp::to_string(method.verb));
      allow += ", ";
    }
    return allow + "PUT";
  }();
  return kAllow;
}

}  // namespace dav
