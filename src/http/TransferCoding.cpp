/*
 * Classifies how a request's body is framed, from all its Transfer-Encoding fields joined into one
 * list of codings. The list is made of views into the request's fields, so it must not outlive the
 * request.
 */
#include "TransferCoding.h"

#include "Message.h"
#include "base/Ascii.h"

#include <vector>

namespace http {
namespace {

// The codings of every Transfer-Encoding field, in order, empty list elements left out.
std::vector<std::string_view> codingsOf(const RequestHeader& request) {
  std::vector<std::string_view> codings;
  const auto [first, last] = request.equal_range(bhttp::field::transfer_encoding);
  for (auto field = first; field != last; ++field) {
    std::string_view list = toStd(field->value());
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string_view coding = base::trim(list.substr(0, comma));
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      if (!coding.empty()) codings.push_back(coding);
    }
  }
  return codings;
}

bool isChunked(std::string_view coding) {
  return base::equalsIgnoringCase(coding, "chunked");
}

}  // namespace

TransferFraming transferFramingOf(const RequestHeader& request) {
  // Tests for the field itself, not for codings, so a field that is present but empty comes out as
  // faulty below rather than none.
  if (request.find(bhttp::field::transfer_encoding) == request.end()) return TransferFraming::none;
  if (request.version() < 11) return TransferFraming::faulty;
  const std::vector<std::string_view> codings = codingsOf(request);
  if (codings.empty() || !isChunked(codings.back())) return TransferFraming::faulty;
  // The last coding is known to be "chunked", so only those before it are checked: "gzip, chunked"
  // is unsupported, "chunked, chunked" faulty.
  for (std::size_t i = 0; i + 1 < codings.size(); ++i) {
    if (isChunked(codings[i])) return TransferFraming::faulty;
  }
  return codings.size() == 1 ? TransferFraming::chunked : TransferFraming::unsupported;
}

}  // namespace http
