/*
 * Checks a node name for emptiness, length and characters, in that order, and answers with the
 * first rule broken, or an empty string when the name fits.
 */
#include "NodeName.h"

namespace app {

std::string nodeNameProblem(std::string_view name) {
  if (name.empty()) return "a node name is not empty";
  if (name.size() > kNodeNameLimit) {
    return "a node name has at most " + std::to_string(kNodeNameLimit) + " characters";
  }
  for (unsigned char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) return "a node name holds only letters, digits, '-' and '_'";
  }
  return {};
}

}  // namespace app
