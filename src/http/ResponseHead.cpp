/*
 * Writes a response head by appending to the caller's string, which is not cleared first. Fields
 * go out in the order the header holds them.
 */
#include "ResponseHead.h"

namespace http {
namespace {

char digit(unsigned value) {
  // Only the last decimal digit counts, so callers divide first: 404 gives 404 / 100 = 4, 40 → 0,
  // 404 → 4.
  return static_cast<char>('0' + value % 10);
}

}  // namespace

void appendHead(const ResponseHeader& head, std::string& out) {
  const unsigned version = head.version();
  const unsigned code = head.result_int();  // three digits, as Beast writes any code
  out += "HTTP/";
  out += digit(version / 10);
  out += '.';
  out += digit(version);
  out += ' ';
  out += digit(code / 100);
  out += digit(code / 10);
  out += digit(code);
  out += ' ';
  const auto reason = head.reason();
  out.append(reason.data(), reason.size());
  out += "\r\n";
  for (const auto& field : head) {
    out.append(field.name_string().data(), field.name_string().size());
    out += ": ";
    out.append(field.value().data(), field.value().size());
    out += "\r\n";
  }
  out += "\r\n";
}

}  // namespace http
