/*
 * Builds an answer's head by appending to the caller's string: status line, the answer's own
 * fields, the stamped ones, then the empty line. An own field is skipped when its name matches a
 * stamped one in any letter case, so the two never appear together.
 */
#include "ResponseHead.h"
#include "base/Ascii.h"

#include "http/Message.h"

#include <algorithm>

namespace http {
namespace {

char digit(unsigned value) {
  return static_cast<char>('0' + value % 10);
}

void appendField(std::string_view name, std::string_view value, std::string& out) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

void appendHead(const ResponseHeader& head, std::span<const StampedField> stamped,
                std::string& out) {
  const unsigned version = head.version();
  const unsigned code = head.result_int();  // three digits, as Beast writes any code
  out += "HTTP/";
  // Beast keeps the version as major times ten plus minor: 11 is written as 1.1.
  out += digit(version / 10);
  out += '.';
  out += digit(version);
  out += ' ';
  // digit() keeps only the last decimal digit: 404 gives 4, then 40 gives 0, then 404 gives 4.
  out += digit(code / 100);
  out += digit(code / 10);
  out += digit(code);
  out += ' ';
  const auto reason = head.reason();
  out.append(reason.data(), reason.size());
  out += "\r\n";
  const auto isStamped = [&stamped](std::string_view name) {
    return std::any_of(stamped.begin(), stamped.end(), [name](const StampedField& field) {
      return base::equalsIgnoringCase(field.name, name);
    });
  };
  for (const auto& field : head) {
    if (isStamped(toStd(field.name_string()))) continue;
    appendField(toStd(field.name_string()), toStd(field.value()), out);
  }
  for (const StampedField& field : stamped) appendField(field.name, field.value, out);
  out += "\r\n";
}

}  // namespace http
